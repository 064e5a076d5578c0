// A video input's audio as a video output copies it: the packets the
// decoder process reads out of the source file, handed on one at a time.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "video/isolated_video.h"
#include "video/media_packet_source.h"

namespace cli {

class VideoAudioSource final : public MediaPacketSource {
 public:
  // `video` outlives the source. A render that starts `from` seconds into
  // the video takes the audio from there: earlier packets are dropped and
  // the others timed from that point.
  explicit VideoAudioSource(IsolatedVideo& video, Rational from = {0, 1})
      : video_(video), from_(from) {}

  const std::vector<CodecParameters>& Streams() const override { return video_.AudioStreams(); }
  bool Next(MediaPacket& packet) override;
  bool Decode(const MediaPacket& packet, const PcmFormat& format, bool anew,
              std::vector<PcmBlock>& blocks) override;
  bool Decodes(int stream) override;
  std::string Error() const override { return error_; }

 private:
  bool NextRead(MediaPacket& packet);
  // Whether the packet lies after the start, then timed from it.
  bool TimedFromTheStart(MediaPacket& packet) const;

  IsolatedVideo& video_;
  const Rational from_;
  std::deque<MediaPacket> read_;  // asked for a batch at a time
  bool ended_ = false;
  std::string error_;
};

}  // namespace cli
