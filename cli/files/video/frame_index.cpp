#include "video/frame_index.h"

#include <algorithm>
#include <new>

namespace cli::ffmpeg {
namespace {

// Whether the duration the file states ends a whole frame or more after its
// last frame `lastPts`: the file lost frames at its end.
bool EndsEarly(const AVFormatContext& format, int stream, std::int64_t lastPts) {
  const AVStream& video = *format.streams[stream];
  const AVRational rate = video.avg_frame_rate.num > 0 ? video.avg_frame_rate : video.r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0 || video.start_time == AV_NOPTS_VALUE) return false;
  std::int64_t duration = video.duration;
  if (duration == AV_NOPTS_VALUE || duration <= 0) {
    if (format.duration == AV_NOPTS_VALUE || format.duration <= 0) return false;
    duration = av_rescale_q(format.duration, AV_TIME_BASE_Q, video.time_base);
  }
  const std::int64_t frame = av_rescale_q(1, av_inv_q(rate), video.time_base);
  return lastPts + 2 * frame <= video.start_time + duration;
}

}  // namespace

bool FrameIndex::Scan(AVFormatContext& format, int stream) {
  const Packet packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  int read = 0;
  while ((read = av_read_frame(&format, packet.get())) >= 0) {
    // Packets an edit list leaves out are decoded but never shown.
    if (packet->stream_index == stream && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
      timed_ = timed_ && packet->pts != AV_NOPTS_VALUE;
      frames_.push_back({packet->pts, (packet->flags & AV_PKT_FLAG_KEY) != 0});
    }
    av_packet_unref(packet.get());
  }
  if (read == AVERROR(ENOMEM)) throw std::bad_alloc();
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
  // A file cut short keeps the frames before the cut and ends in one that
  // cannot be decoded, so that a render says where the damage lies.
  if (read != AVERROR_EOF || (timed_ && EndsEarly(format, stream, frames_.back().pts))) {
    frames_.push_back({frames_.back().pts + 1, false});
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
