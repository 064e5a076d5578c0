// The frames of a video stream in presentation order: each one's timestamp
// and the keyframes among them, read from the stream's packets before any
// is decoded, so that frame N is known by number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "video/ffmpeg_handles.h"

namespace cli::ffmpeg {

class FrameIndex {
 public:
  // The packets of stream `stream` of `format`, read to its end from where
  // it stands. False, with Error() saying why, when the stream has none.
  bool Scan(AVFormatContext& format, int stream);

  std::int64_t Count() const { return static_cast<std::int64_t>(frames_.size()); }
  // Whether every frame has a timestamp; a stream whose packets lack them
  // is numbered as it decodes.
  bool Timed() const { return timed_; }
  std::int64_t Pts(std::int64_t index) const {
    return frames_[static_cast<std::size_t>(index)].pts;
  }
  // The frame with this timestamp, -1 for none.
  std::int64_t IndexOf(std::int64_t pts) const;
  // The last keyframe at or before frame `index` in presentation order.
  std::int64_t KeyframeBefore(std::int64_t index) const;
  const std::string& Error() const { return error_; }

 private:
  struct Entry {
    std::int64_t pts;
    bool key;
  };
  std::vector<Entry> frames_;
  std::vector<std::int64_t> keyframes_;  // their indices, in order
  bool timed_ = true;
  std::string error_;
};

}  // namespace cli::ffmpeg
