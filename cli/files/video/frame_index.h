// The frames of a video stream in presentation order: each one's timestamp
// and the keyframes among them, read from the stream's packets before any
// is decoded, so that frame N is known by number. Only frames whose packets
// are there are counted: a stated duration, audio running on or a file cut
// short ends the video at its last whole frame, with a note.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "video/ffmpeg_handles.h"

namespace cli::ffmpeg {

class FrameIndex {
 public:
  // The packets of `stream` (found in another demuxer of the same file, with
  // its stream information) read from `packets` to its end from where it
  // stands. False, with Error() saying why, when the stream has none.
  bool Scan(AVFormatContext& packets, const AVStream& stream);

  std::int64_t Count() const { return static_cast<std::int64_t>(frames_.size()); }
  // Whether the frames' timestamps order and time them; a stream whose
  // packets lack them, repeat them or run backwards is numbered as it
  // decodes and timed at its rate.
  bool Timed() const { return timed_; }
  std::int64_t Pts(std::int64_t index) const {
    return frames_[static_cast<std::size_t>(index)].pts;
  }
  // The frame with this timestamp, -1 for none.
  std::int64_t IndexOf(std::int64_t pts) const;
  // The last keyframe at or before frame `index` in presentation order.
  std::int64_t KeyframeBefore(std::int64_t index) const;
  // For the user, each a sentence that follows the file's name.
  const std::vector<std::string>& Notes() const { return notes_; }
  const std::string& Error() const { return error_; }

 private:
  struct Entry {
    std::int64_t pts;
    bool key;
  };
  bool TimestampsOrder(const AVStream& stream) const;
  void NoteTheEnd(const AVStream& stream, bool cut);

  std::vector<Entry> frames_;
  std::vector<std::int64_t> keyframes_;  // their indices, in order
  bool timed_ = true;
  std::vector<std::string> notes_;
  std::string error_;
};

// A stream's frames per second as it states them; 0/1 for none.
AVRational FrameRateOf(const AVStream& stream);

}  // namespace cli::ffmpeg
