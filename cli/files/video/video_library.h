// The video library, solvane-video.so: installed beside the decoder and
// opened by it at the first video it is asked to read, so that FFmpeg's
// libraries cost nothing to a render of still images.
#pragma once

#include "result.h"
#include "video/video_plugin.h"

namespace cli {

// The library's functions, loaded at the first call and kept for the life
// of the process (readers it made may live until exit); a failure naming
// the library and the loader's reason when it cannot be loaded;
// std::bad_alloc when it cannot for lack of memory.
sim::Result<const VideoFunctions*> VideoLibrary();

}  // namespace cli
