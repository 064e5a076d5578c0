// What the command's decoder finds in its video library,
// solvane-video.so: one entry point that answers a table of the library's
// functions, FFmpeg's libraries behind them. Readers and writers keep their
// entries together.
#pragma once

#include <memory>

#include "video/video_reader.h"

namespace cli {

// Raised whenever the table or the interfaces it hands out change, so that
// a command never uses a library built from other sources.
constexpr int kVideoPluginVersion = 1;

struct VideoFunctions {
  int version;

  // Reading, in the decoder process only: a reader to open a file with.
  std::unique_ptr<VideoReader> (*makeReader)();
};

}  // namespace cli

extern "C" const cli::VideoFunctions* SolvaneVideo();
