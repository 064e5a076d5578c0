#include "video/video_audio_source.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace cli {
namespace {

// The packets asked of the decoder at once: a fraction of a second of
// audio, so that few wait in the command.
constexpr std::size_t kBatchBytes = 256 * 1024;

// A format every decoder opens for (8-bit mono at 48 kHz; FFmpeg's
// AV_SAMPLE_FMT_U8 is 0): asking whether one opens asks for no samples.
constexpr PcmFormat kAnyFormat{0, 48000, 1};

// FFmpeg's AV_NOPTS_VALUE: a packet's time it does not know.
constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

}  // namespace

bool VideoAudioSource::Next(MediaPacket& packet) {
  while (NextRead(packet)) {
    if (TimedFromTheStart(packet)) return true;
  }
  return false;
}

bool VideoAudioSource::Decode(const MediaPacket& packet, const PcmFormat& format, bool anew,
                              std::vector<PcmBlock>& blocks) {
  blocks.clear();
  if (video_.DecodeAudio(packet.stream, anew, format, {packet}, blocks)) return true;
  error_ = video_.Error();
  return false;
}

bool VideoAudioSource::Decodes(int stream) {
  std::vector<PcmBlock> none;
  return video_.DecodeAudio(stream, true, kAnyFormat, {}, none);
}

bool VideoAudioSource::TimedFromTheStart(MediaPacket& packet) const {
  if (from_.num == 0) return true;
  const std::vector<CodecParameters>& streams = video_.AudioStreams();
  const auto stream = static_cast<std::size_t>(packet.stream);
  if (stream >= streams.size() || packet.dts == kNoTime) return false;
  const Rational base = streams[stream].timeBase;
  if (base.num <= 0 || base.den <= 0) return false;
  // The start in the stream's ticks, rounded down; both factors of each
  // product are below 2^63, so 128 bits hold them.
  const __int128 start =
      static_cast<__int128>(from_.num) * base.den / (static_cast<__int128>(from_.den) * base.num);
  if (packet.dts < start) return false;
  const auto shift = static_cast<std::int64_t>(start);
  packet.dts -= shift;
  if (packet.pts != kNoTime) packet.pts -= shift;
  return true;
}

bool VideoAudioSource::NextRead(MediaPacket& packet) {
  if (read_.empty() && !ended_) {
    std::vector<MediaPacket> batch;
    if (!video_.ReadAudioPackets(kBatchBytes, batch)) {
      error_ = video_.Error();
      ended_ = true;
    }
    ended_ = ended_ || batch.empty();
    for (MediaPacket& read : batch) read_.push_back(std::move(read));
  }
  if (read_.empty()) return false;
  packet = std::move(read_.front());
  read_.pop_front();
  return true;
}

}  // namespace cli
