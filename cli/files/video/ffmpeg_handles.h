// FFmpeg's objects owned: each freed by its own function when its handle
// goes.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace cli::ffmpeg {

// A demuxer's own reading of its file (ffmpeg_input.cpp), which it does not
// free itself.
void FreeOwnInput(AVIOContext* input);

struct FreeFormat {
  void operator()(AVFormatContext* format) const {
    AVIOContext* own = format && (format->flags & AVFMT_FLAG_CUSTOM_IO) ? format->pb : nullptr;
    avformat_close_input(&format);
    FreeOwnInput(own);
  }
};
struct FreeCodec {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FreeFrame {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct FreePacket {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
// Unlike the other release functions here, this one takes the pointer itself and accepts null.
struct FreeScaler {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

using Format = std::unique_ptr<AVFormatContext, FreeFormat>;
using Codec = std::unique_ptr<AVCodecContext, FreeCodec>;
using Frame = std::unique_ptr<AVFrame, FreeFrame>;
using Packet = std::unique_ptr<AVPacket, FreePacket>;
using Scaler = std::unique_ptr<SwsContext, FreeScaler>;

// FFmpeg's words for an error code.
inline std::string Words(int error) {
  // av_strerror writes a generic text for a code it does not know, so the result still says
  // something.
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

}  // namespace cli::ffmpeg
