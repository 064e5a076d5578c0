/*
 * Writes a video's values into messages and reads them back from the channel. Nothing on the wire
 * names a field, so each Put function and its Get counterpart must list the same fields in the
 * same order and widths, and change together. The Get functions fill their output as they read and
 * stop at the first failed read or refused value, so after false the output may be half filled and
 * is not to be used. Lists travel as a 32-bit count and then their elements, the count being
 * checked before the vector grows.
 */
#include "video/video_channel.h"

#include <algorithm>

namespace cli::decoder {
namespace {

void PutRational(Message& message, const Rational& value) { message.Put(value.num).Put(value.den); }

// Takes zero and negative parts as they come, because 0/1 is a valid pixel aspect meaning "not
// stated". Whoever divides by a part checks it first, as GetVideoFormat does for the time base.
bool GetRational(Channel& channel, Rational& value) {
  return channel.Get(value.num) && channel.Get(value.den);
}

void PutBytes(Message& message, const std::vector<std::uint8_t>& bytes) {
  message.Put(static_cast<std::uint32_t>(bytes.size())).PutData(bytes.data(), bytes.size());
}

bool GetBytes(Channel& channel, std::vector<std::uint8_t>& bytes) {
  std::uint32_t size = 0;
  // Checked before the resize, so that a wrong length cannot ask for up to 4 GiB. Exactly
  // 268435456 bytes still pass.
  if (!channel.Get(size) || size > kMaxPacketBytes) return false;
  bytes.resize(size);
  return channel.Receive(bytes.data(), size);
}

bool GetNotes(Channel& channel, std::vector<std::string>& notes) {
  std::uint32_t count = 0;
  if (!channel.Get(count) || count > kMaxVideoNotes) return false;
  notes.resize(count);
  return std::all_of(notes.begin(), notes.end(),
                     [&](std::string& note) { return channel.GetText(note); });
}

}  // namespace

void PutVideoFormat(Message& message, const VideoFormat& format) {
  message.Put(format.width).Put(format.height);
  PutRational(message, format.frameRate);
  PutRational(message, format.timeBase);
  PutRational(message, format.pixelAspect);
  // The sample type and the alpha flag are read back as one byte each.
  message.Put(format.frameCount).Put(format.firstPts).Put(format.sampleType).Put(format.hasAlpha);
  const ColourTags& colour = format.colour;
  message.Put(colour.matrix).Put(colour.range).Put(colour.primaries).Put(colour.transfer);
  message.Put(colour.chromaLocation).PutText(format.codecName).Put(format.orientation);
  // GetNotes refuses the whole format over one note too many, so the surplus is dropped here: of
  // 20 notes the first 16 are sent.
  const auto notes = std::min<std::size_t>(format.notes.size(), kMaxVideoNotes);
  message.Put(static_cast<std::uint32_t>(notes));
  for (std::size_t i = 0; i < notes; ++i) message.PutText(format.notes[i]);
}

bool GetVideoFormat(Channel& channel, VideoFormat& format) {
  // Read as plain bytes and converted only after the range check, since a bool or SampleType must
  // not be made from an arbitrary value.
  std::uint8_t sampleType = 0, alpha = 0;
  ColourTags& colour = format.colour;
  const bool got = channel.Get(format.width) && channel.Get(format.height) &&
                   GetRational(channel, format.frameRate) &&
                   GetRational(channel, format.timeBase) &&
                   GetRational(channel, format.pixelAspect) && channel.Get(format.frameCount) &&
                   channel.Get(format.firstPts) && channel.Get(sampleType) && channel.Get(alpha) &&
                   channel.Get(colour.matrix) && channel.Get(colour.range) &&
                   channel.Get(colour.primaries) && channel.Get(colour.transfer) &&
                   channel.Get(colour.chromaLocation) && channel.GetText(format.codecName) &&
                   channel.Get(format.orientation) && GetNotes(channel, format.notes);
  // At least one frame and a positive size and time base are required, so that frame 0 exists and
  // timestamps can be turned into seconds. Frame rate, pixel aspect and colour tags are passed on
  // as received.
  if (!got || sampleType > static_cast<std::uint8_t>(SampleType::k16) || alpha > 1 ||
      format.orientation < 1 || format.orientation > 8 || format.width <= 0 || format.height <= 0 ||
      format.frameCount <= 0 || format.timeBase.num <= 0 || format.timeBase.den <= 0) {
    return false;
  }
  format.sampleType = static_cast<SampleType>(sampleType);
  format.hasAlpha = alpha == 1;
  return true;
}

// The order of the streams matters: a MediaPacket's stream number is an index into this list.
void PutAudioStreams(Message& message, const std::vector<CodecParameters>& streams) {
  message.Put(static_cast<std::uint32_t>(streams.size()));
  for (const CodecParameters& stream : streams) {
    message.Put(stream.codecType).Put(stream.codecId).Put(stream.codecTag);
    PutBytes(message, stream.extradata);
    message.Put(stream.format).Put(stream.bitRate).Put(stream.bitsPerCodedSample);
    message.Put(stream.bitsPerRawSample).Put(stream.profile).Put(stream.level);
    message.Put(stream.sampleRate).Put(stream.channelOrder).Put(stream.channels);
    message.Put(stream.channelMask).Put(stream.blockAlign).Put(stream.frameSize);
    message.Put(stream.initialPadding).Put(stream.trailingPadding).Put(stream.seekPreroll);
    PutRational(message, stream.timeBase);
    message.PutText(stream.language);
  }
}

bool GetAudioStreams(Channel& channel, std::vector<CodecParameters>& streams) {
  std::uint32_t count = 0;
  if (!channel.Get(count) || count > kMaxAudioStreams) return false;
  streams.resize(count);
  for (CodecParameters& s : streams) {
    // Only the arrival of the codec values is checked, along with the limit on extradata; what
    // they mean is left to the user of the parameters.
    if (!(channel.Get(s.codecType) && channel.Get(s.codecId) && channel.Get(s.codecTag) &&
          GetBytes(channel, s.extradata) && channel.Get(s.format) && channel.Get(s.bitRate) &&
          channel.Get(s.bitsPerCodedSample) && channel.Get(s.bitsPerRawSample) &&
          channel.Get(s.profile) && channel.Get(s.level) && channel.Get(s.sampleRate) &&
          channel.Get(s.channelOrder) && channel.Get(s.channels) && channel.Get(s.channelMask) &&
          channel.Get(s.blockAlign) && channel.Get(s.frameSize) && channel.Get(s.initialPadding) &&
          channel.Get(s.trailingPadding) && channel.Get(s.seekPreroll) &&
          GetRational(channel, s.timeBase) && channel.GetText(s.language))) {
      return false;
    }
  }
  return true;
}

void PutPackets(Message& message, const std::vector<MediaPacket>& packets) {
  message.Put(static_cast<std::uint32_t>(packets.size()));
  for (const MediaPacket& packet : packets) {
    message.Put(packet.stream).Put(packet.pts).Put(packet.dts).Put(packet.duration);
    message.Put(packet.flags);
    PutBytes(message, packet.data);
  }
}

bool GetPackets(Channel& channel, std::size_t streamCount, std::vector<MediaPacket>& packets) {
  std::uint32_t count = 0;
  // A count of 0 is valid and empties the vector, which VideoAudioSource takes as the end of the
  // audio.
  if (!channel.Get(count) || count > kMaxPacketsPerReply) return false;
  packets.resize(count);
  for (MediaPacket& packet : packets) {
    // The stream number is checked here so that callers may index the stream list with it: with
    // two streams, 0 and 1 pass while 2 and -1 fail. Timestamps are not judged, as INT64_MIN is a
    // legitimate "time not known".
    if (!(channel.Get(packet.stream) && channel.Get(packet.pts) && channel.Get(packet.dts) &&
          channel.Get(packet.duration) && channel.Get(packet.flags) &&
          GetBytes(channel, packet.data)) ||
        packet.stream < 0 || static_cast<std::size_t>(packet.stream) >= streamCount) {
      return false;
    }
  }
  return true;
}

void PutPcmFormat(Message& message, const PcmFormat& format) {
  message.Put(format.sampleFormat).Put(format.sampleRate).Put(format.channels);
}

// Any three integers are accepted; whether they name a usable format is for the caller to decide.
bool GetPcmFormat(Channel& channel, PcmFormat& format) {
  return channel.Get(format.sampleFormat) && channel.Get(format.sampleRate) &&
         channel.Get(format.channels);
}

void PutPcmBlocks(Message& message, const std::vector<PcmBlock>& blocks) {
  message.Put(static_cast<std::uint32_t>(blocks.size()));
  for (const PcmBlock& block : blocks) {
    message.Put(block.pts).Put(block.samples);
    PutBytes(message, block.data);
  }
}

bool GetPcmBlocks(Channel& channel, std::vector<PcmBlock>& blocks) {
  std::uint32_t count = 0;
  if (!channel.Get(count) || count > kMaxPcmBlocks) return false;
  blocks.resize(count);
  // The sum needs 64 bits: in 32, a total of 67108864 plus a size of 4294967295 would wrap to
  // 67108863 and pass the limit.
  std::uint64_t bytes = 0;
  for (PcmBlock& block : blocks) {
    std::uint32_t size = 0;
    if (!channel.Get(block.pts) || !channel.Get(block.samples) || !channel.Get(size)) return false;
    bytes += size;
    // Sizes are read here and not through GetBytes, so that the limit covers all blocks together
    // and is applied before each allocation. After a block of 40 MiB, one of 30 MiB is refused
    // without being allocated, as 70 exceeds 64.
    if (bytes > kMaxPcmBytes) return false;
    block.data.resize(size);
    if (!channel.Receive(block.data.data(), size)) return false;
  }
  return true;
}

}  // namespace cli::decoder
