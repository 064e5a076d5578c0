// The video library, solvane-video.so: installed beside the decoder and
// opened by it at the first video it is asked to read, so that FFmpeg's
// libraries cost nothing to a render of still images.
#pragma once

#include <string>

#include "video/video_plugin.h"

namespace cli {

class VideoLibrary {
 public:
  // Loaded at the first call and kept for the life of the process: readers
  // it made may live until exit. Throws std::bad_alloc when it cannot be
  // loaded for lack of memory.
  static const VideoLibrary& Get();

  bool Loaded() const { return functions_ != nullptr; }
  const VideoFunctions& Functions() const { return *functions_; }
  // Why it is not loaded: the library named, the loader's reason.
  const std::string& Error() const { return problem_; }

 private:
  VideoLibrary();

  const VideoFunctions* functions_ = nullptr;
  std::string problem_;
};

}  // namespace cli
