// The library the command and its decoder open for video files: FFmpeg's
// libraries behind the command's video interfaces.
#include "video/video_plugin.h"

#include "video/ffmpeg_audio_decoder.h"
#include "video/ffmpeg_video_reader.h"
#include "video/video_writer.h"

extern "C" const cli::VideoFunctions* SolvaneVideo() {
  static constexpr cli::VideoFunctions kFunctions{
      cli::kVideoPluginVersion, &cli::NewFFmpegVideoWriter, &cli::MakeFfmpegVideoReader,
      &cli::MakeFfmpegAudioDecoder};
  return &kFunctions;
}
