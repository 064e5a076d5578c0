#include "video/frame_index.h"

#include <algorithm>
#include <cstdio>
#include <new>

extern "C" {
#include <libavutil/dict.h>
}

namespace cli::ffmpeg {
namespace {

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Matroska states a track's duration only in its "DURATION" tag,
// HH:MM:SS.fraction; -1 for none or one that is not a time.
std::int64_t TaggedNanoseconds(const AVStream& stream) {
  const AVDictionaryEntry* tag = av_dict_get(stream.metadata, "DURATION", nullptr, 0);
  unsigned hours = 0, minutes = 0, seconds = 0;
  char fraction[10] = {};
  int used = 0;
  if (!tag ||
      std::sscanf(tag->value, "%5u:%2u:%2u.%9[0-9]%n", &hours, &minutes, &seconds, fraction,
                  &used) != 4 ||
      tag->value[used] != '\0' || minutes > 59 || seconds > 59) {
    return -1;
  }
  std::int64_t nanoseconds = 0, scale = 1'000'000'000;
  for (const char* digit = fraction; *digit; ++digit) {
    scale /= 10;
    nanoseconds += (*digit - '0') * scale;
  }
  return ((std::int64_t{hours} * 60 + minutes) * 60 + seconds) * 1'000'000'000 + nanoseconds;
}

// The duration the file states for the video stream alone, in its time
// base; -1 for none. The file's own duration spans its audio too.
std::int64_t StatedDuration(const AVStream& stream) {
  if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) return stream.duration;
  const std::int64_t tagged = TaggedNanoseconds(stream);
  return tagged > 0 ? av_rescale_q(tagged, AVRational{1, 1'000'000'000}, stream.time_base) : -1;
}

}  // namespace

AVRational FrameRateOf(const AVStream& stream) {
  const AVRational rate =
      stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
  return rate.num > 0 && rate.den > 0 ? rate : AVRational{0, 1};
}

bool FrameIndex::Scan(AVFormatContext& packets, const AVStream& stream) {
  const Packet packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  int read = 0;
  bool lastCorrupt = false;
  while ((read = av_read_frame(&packets, packet.get())) >= 0) {
    // Packets an edit list leaves out are decoded but never shown.
    if (packet->stream_index == stream.index && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
      timed_ = timed_ && packet->pts != AV_NOPTS_VALUE;
      frames_.push_back({packet->pts, (packet->flags & AV_PKT_FLAG_KEY) != 0});
      lastCorrupt = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
    }
    av_packet_unref(packet.get());
  }
  if (read == AVERROR(ENOMEM)) throw std::bad_alloc();
  // A file cut inside a frame ends with the part of it that is there.
  const bool cut = lastCorrupt || read != AVERROR_EOF;
  if (lastCorrupt) frames_.pop_back();
  if (frames_.empty()) {
    error_ = cut ? "it is cut short before its first whole frame of video"
                 : "its video stream holds no frames";
    return false;
  }
  // Packets without timestamps are ordinary (MPEG-PS, AVI): such a stream
  // is timed at its rate. Timestamps that repeat or run backwards are said.
  const bool ordered = timed_ && TimestampsOrder(stream);
  if (timed_ && !ordered) {
    const AVRational rate = FrameRateOf(stream);
    notes_.push_back(
        "gives its frames timestamps that repeat or run backwards: they are taken in the order "
        "they decode, " +
        (rate.num > 0 ? "at " + Number(av_q2d(rate)) + " frames per second"
                      : std::string("one tick of its time base apart")));
  }
  timed_ = ordered;
  if (timed_) {
    std::sort(frames_.begin(), frames_.end(),
              [](const Entry& a, const Entry& b) { return a.pts < b.pts; });
  } else {
    for (std::size_t i = 0; i < frames_.size(); ++i) frames_[i].pts = static_cast<std::int64_t>(i);
  }
  NoteTheEnd(stream, cut);
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    if (frames_[i].key) keyframes_.push_back(static_cast<std::int64_t>(i));
  }
  return true;
}

// Timestamps that order the frames: each its own, and in a codec that never
// reorders frames, rising in the order of the packets.
bool FrameIndex::TimestampsOrder(const AVStream& stream) const {
  const AVCodecDescriptor* codec = avcodec_descriptor_get(stream.codecpar->codec_id);
  const bool reorders = !codec || (codec->props & AV_CODEC_PROP_REORDER);
  const auto rising = [](const Entry& a, const Entry& b) { return a.pts < b.pts; };
  if (!reorders) {
    return std::adjacent_find(frames_.begin(), frames_.end(), [&](const Entry& a, const Entry& b) {
             return !rising(a, b);
           }) == frames_.end();
  }
  std::vector<std::int64_t> sorted(frames_.size());
  std::transform(frames_.begin(), frames_.end(), sorted.begin(),
                 [](const Entry& entry) { return entry.pts; });
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// A file cut short, or one that states more video than it holds, ends with
// its last whole frame: said, so that a missing end is not a surprise.
void FrameIndex::NoteTheEnd(const AVStream& stream, bool cut) {
  const std::string last = std::to_string(frames_.size() - 1);
  if (cut) {
    notes_.push_back("is cut short: its video ends with frame " + last +
                     ", the last whole one, and what followed is lost");
    return;
  }
  const AVRational rate = FrameRateOf(stream);
  const std::int64_t stated = StatedDuration(stream);
  if (!timed_ || rate.num <= 0 || stated <= 0) return;
  const std::int64_t start =
      stream.start_time != AV_NOPTS_VALUE ? stream.start_time : frames_.front().pts;
  const std::int64_t frame = av_rescale_q(1, av_inv_q(rate), stream.time_base);
  // In 128 bits: a file's timestamps may lie anywhere in 64.
  const __int128 end = static_cast<__int128>(frames_.back().pts) + frame;
  if (frame <= 0 || end + frame > static_cast<__int128>(start) + stated) return;
  notes_.push_back(
      "holds " + std::to_string(frames_.size()) + " frames of video (" +
      Number(av_q2d(stream.time_base) * static_cast<double>(end - start)) + " s), less than the " +
      Number(av_q2d(stream.time_base) * static_cast<double>(stated)) +
      " s it states: its video ends with frame " + last + ", and the file may be cut short");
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
