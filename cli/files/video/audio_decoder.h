// A source's compressed audio decoded for a writer that re-encodes it, in
// the decoder process only: the packets the command hands back come from
// the input file, and decoding them is parsing it.
#pragma once

#include <string>
#include <vector>

#include "video/media_streams.h"

namespace cli {

class AudioDecoder {
 public:
  virtual ~AudioDecoder() = default;

  // A decoder of `stream`'s codec whose samples come out as `format`;
  // false, with Error() saying why, for a codec or format it cannot do.
  virtual bool Open(const CodecParameters& stream, const PcmFormat& format) = 0;
  // The samples of the next packet in decoding order, appended to `blocks`.
  // A packet the codec refuses, or samples FFmpeg cannot convert, give
  // none, as players pass over them.
  virtual void Decode(const MediaPacket& packet, std::vector<PcmBlock>& blocks) = 0;
  virtual std::string Error() const = 0;
};

}  // namespace cli
