// The video library, solvane-video.so, opened on demand, by the command to
// write a video and by the decoder to read one: FFmpeg's libraries load
// with it only when a video file comes, so that still renders start as
// fast as without it.
#pragma once

#include "result.h"
#include "video/video_plugin.h"

namespace cli {

// The library's functions; a failure naming the library and the loader's
// reason when it cannot be loaded; std::bad_alloc when it cannot for lack of
// memory.
sim::Result<const VideoFunctions*> VideoLibrary();

}  // namespace cli
