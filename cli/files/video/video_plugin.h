// What the command finds in its video library, solvane-video.so: one entry
// point that answers a table of the library's functions. FFmpeg's libraries
// load with it, only when a video file comes.
#pragma once

#include <memory>

#include "video/video_file_writer.h"

namespace cli {

// Raised whenever the table or an interface it hands out changes, so that a
// command never uses a library built from other sources.
constexpr int kVideoPluginVersion = 1;

struct VideoFunctions {
  int version;
  // Writing, in the command's process: its own frames into a video file.
  std::unique_ptr<VideoFileWriter> (*newWriter)();
};

}  // namespace cli

extern "C" const cli::VideoFunctions* SolvaneVideo();
