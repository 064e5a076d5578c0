// What the command and its decoder find in the video library,
// solvane-video.so: one entry point that answers a table of the library's
// functions. FFmpeg's libraries load with it, only when a video file comes:
// in the command to write one, in the decoder process to read one.
#pragma once

#include <memory>

#include "video/audio_decoder.h"
#include "video/video_file_writer.h"
#include "video/video_reader.h"

namespace cli {

// Raised whenever the table or an interface it hands out changes, so that a
// command never uses a library built from other sources.
constexpr int kVideoPluginVersion = 3;

struct VideoFunctions {
  int version;
  // Writing, in the command's process: its own frames into a video file.
  std::unique_ptr<VideoFileWriter> (*newWriter)();
  // Reading, in the decoder process only: a reader to open a file with.
  std::unique_ptr<VideoReader> (*newReader)();
  // In the decoder process only: a decoder of a source's audio, for a
  // writer that re-encodes it.
  std::unique_ptr<AudioDecoder> (*newAudioDecoder)();
};

}  // namespace cli

extern "C" const cli::VideoFunctions* SolvaneVideo();
