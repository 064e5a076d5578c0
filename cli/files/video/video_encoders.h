// How the command encodes with each encoder: the pixel format for a
// render's depth, the quality scale --compression sets, the colour
// conversion and its tags, and the encoder's own options.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <optional>
#include <string>

#include "video/video_file_writer.h"

namespace cli {

struct EncoderPlan {
  const AVCodec* codec = nullptr;
  AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
  ColourTags colour;
  std::optional<QualityScale> quality;
  bool crf = false;          // the scale is the encoder's "crf" option, else its qscale
  int defaultQuality = 0;    // used without --compression; 0 for the encoder's own
  const char* options = "";  // the encoder's private options, "key=value:..."
};

// The plan for frames of this size, rendered at `rendered`; codec is
// nullptr for no encoder of that name.
EncoderPlan PlanEncoder(const std::string& codec, int width, int height, SampleType rendered);

}  // namespace cli
