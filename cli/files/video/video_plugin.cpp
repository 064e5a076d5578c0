// The library the decoder opens when a video comes: FFmpeg behind the
// command's video reader.
#include "video/video_plugin.h"

#include "video/ffmpeg_video_reader.h"

extern "C" const cli::VideoFunctions* SolvaneVideo() {
  static constexpr cli::VideoFunctions kFunctions{cli::kVideoPluginVersion,
                                                  &cli::MakeFfmpegVideoReader};
  return &kFunctions;
}
