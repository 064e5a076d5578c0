// The audio decoder of the video library, over libavcodec and
// libswresample; made by the decoder process only.
#pragma once

#include <memory>

#include "video/audio_decoder.h"

namespace cli {

std::unique_ptr<AudioDecoder> MakeFfmpegAudioDecoder();

}  // namespace cli
