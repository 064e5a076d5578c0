// The library the command opens for video files: FFmpeg's libraries behind
// the command's video interfaces.
#include "video/video_plugin.h"

#include "video/video_writer.h"

extern "C" const cli::VideoFunctions* SolvaneVideo() {
  static constexpr cli::VideoFunctions kFunctions{cli::kVideoPluginVersion,
                                                  &cli::NewFFmpegVideoWriter};
  return &kFunctions;
}
