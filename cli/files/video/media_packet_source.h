// Where the packets of a video's copied streams come from: the decoder
// process reads them out of the source file, so that the command's process
// never parses it. The video output pulls them as its frames' time passes,
// so that the muxer interleaves them with few packets held.
#pragma once

#include <string>
#include <vector>

#include "video/media_streams.h"

namespace cli {

class MediaPacketSource {
 public:
  virtual ~MediaPacketSource() = default;

  // The streams the packets belong to; a packet's `stream` indexes them.
  virtual const std::vector<CodecParameters>& Streams() const = 0;
  // The next packet in decoding order across the streams; false at the end
  // of the source or on failure, told apart by Error() being empty or not.
  virtual bool Next(MediaPacket& packet) = 0;
  // The samples of a packet as `format`, for a stream the output re-encodes:
  // decoded where the source is read, never in the command. `anew` starts
  // the stream's decoding afresh. False on failure, with Error().
  virtual bool Decode(const MediaPacket& packet, const PcmFormat& format, bool anew,
                      std::vector<PcmBlock>& blocks) = 0;
  // Whether stream `stream` can be decoded there at all, asked before the
  // output is set up, so that one that cannot is dropped with a note.
  virtual bool Decodes(int stream) = 0;
  virtual std::string Error() const = 0;
};

}  // namespace cli
