#include "video/video_audio_source.h"

#include <utility>

namespace cli {
namespace {

// The packets asked of the decoder at once: a fraction of a second of
// audio, so that few wait in the command.
constexpr std::size_t kBatchBytes = 256 * 1024;

}  // namespace

bool VideoAudioSource::Next(MediaPacket& packet) {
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
