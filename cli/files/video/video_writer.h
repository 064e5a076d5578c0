// The video writer of the command's video library: frames encoded by
// libavcodec after swscale's conversion, muxed by libavformat into the
// command's ByteSink.
#pragma once

#include <memory>

#include "video/video_file_writer.h"

namespace cli {

std::unique_ptr<VideoFileWriter> NewFFmpegVideoWriter();

}  // namespace cli
