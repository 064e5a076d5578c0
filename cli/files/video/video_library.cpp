/*
 * Loads the video library on first use and keeps the outcome, even a failure; only a load that
 * throws is tried again later.
 */
#include "video/video_library.h"

#include "own_library.h"

namespace cli {

sim::Result<const VideoFunctions*> VideoLibrary() {
  static const sim::Result<const VideoFunctions*> loaded =
      LoadOwnLibrary<VideoFunctions>(SOLVANE_VIDEO_FILE_NAME, "SolvaneVideo", kVideoPluginVersion);
  if (!loaded) {
    return sim::Failure{"the video library, which video files need, cannot be loaded: " +
                        loaded.Error()};
  }
  return loaded;
}

}  // namespace cli
