#include "files/video/frame_index.h"

#include <algorithm>
#include <new>

namespace cli::ffmpeg {

bool FrameIndex::Scan(AVFormatContext& format, int stream) {
  const Packet packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  // A read error ends the scan like the end of the file: a damaged file
  // keeps the frames before the damage.
  while (av_read_frame(&format, packet.get()) >= 0) {
    // Packets an edit list leaves out are decoded but never shown.
    if (packet->stream_index == stream && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
      timed_ = timed_ && packet->pts != AV_NOPTS_VALUE;
      frames_.push_back({packet->pts, (packet->flags & AV_PKT_FLAG_KEY) != 0});
    }
    av_packet_unref(packet.get());
  }
  if (frames_.empty()) {
    error_ = "its video stream holds no frames";
    return false;
  }
  if (timed_) {
    std::stable_sort(frames_.begin(), frames_.end(),
                     [](const Entry& a, const Entry& b) { return a.pts < b.pts; });
  } else {
    for (std::size_t i = 0; i < frames_.size(); ++i) frames_[i].pts = static_cast<std::int64_t>(i);
  }
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    if (frames_[i].key) keyframes_.push_back(static_cast<std::int64_t>(i));
  }
  return true;
}

std::int64_t FrameIndex::IndexOf(std::int64_t pts) const {
  const auto found =
      std::lower_bound(frames_.begin(), frames_.end(), pts,
                       [](const Entry& entry, std::int64_t at) { return entry.pts < at; });
  return found != frames_.end() && found->pts == pts ? found - frames_.begin() : -1;
}

std::int64_t FrameIndex::KeyframeBefore(std::int64_t index) const {
  const auto after = std::upper_bound(keyframes_.begin(), keyframes_.end(), index);
  return after == keyframes_.begin() ? 0 : *(after - 1);
}

}  // namespace cli::ffmpeg
