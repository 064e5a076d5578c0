// The video reader over FFmpeg's libraries: libavformat demuxes, libavcodec
// decodes on a few threads, libswscale converts to RGBA.
#pragma once

#include <memory>

#include "video/video_reader.h"

namespace cli {

std::unique_ptr<VideoReader> MakeFfmpegVideoReader();

}  // namespace cli
