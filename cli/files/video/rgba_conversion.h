// A decoded picture as RGBA rows: its colour matrix, range and chroma
// siting honoured (BT.601, 709, 2020; limited or full), its alpha kept
// where it has one, through libswscale.
#pragma once

#include "video/ffmpeg_handles.h"
#include "video/media_streams.h"

namespace cli::ffmpeg {

class RgbaConversion {
 public:
  // `frame` into `out`: format.width x format.height pixels at the format's
  // sample type. The frame's own colour tags win; those it leaves
  // unspecified come from `format`, and an unspecified matrix is BT.709
  // for HD pictures, BT.601 below. False when libswscale cannot convert it.
  bool Convert(const AVFrame& frame, const VideoFormat& format, unsigned char* out);

 private:
  struct Key {
    int width, height, pixelFormat, matrix, fullRange, chromaLocation;
    bool operator==(const Key&) const = default;
  };
  bool Prepare(const Key& key, const VideoFormat& format);

  Scaler scaler_;
  Key key_{};
};

}  // namespace cli::ffmpeg
