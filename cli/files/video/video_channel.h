// A video's values as they cross the decoder's socket (decoder_channel.h):
// sent by the decoder, read by the command as untrusted, each value
// checked against what a reader can give.
#pragma once

#include <vector>

#include "decoder_channel.h"
#include "video/media_streams.h"

namespace cli::decoder {

// The most audio streams, packets in one reply and bytes in a packet or a
// codec's extra data the command takes.
constexpr std::uint32_t kMaxAudioStreams = 1024;
constexpr std::uint32_t kMaxPacketsPerReply = 64 * 1024;
constexpr std::uint32_t kMaxPacketBytes = 256u << 20;
// The most notes on a video's format the command takes.
constexpr std::uint32_t kMaxVideoNotes = 16;
// The most blocks and bytes of decoded audio in one reply: the samples of a
// few packets.
constexpr std::uint32_t kMaxPcmBlocks = 64 * 1024;
constexpr std::uint32_t kMaxPcmBytes = 64u << 20;

void PutVideoFormat(Message& message, const VideoFormat& format);
bool GetVideoFormat(Channel& channel, VideoFormat& format);
void PutAudioStreams(Message& message, const std::vector<CodecParameters>& streams);
bool GetAudioStreams(Channel& channel, std::vector<CodecParameters>& streams);
void PutPackets(Message& message, const std::vector<MediaPacket>& packets);
// Packets of streams 0 to streamCount - 1 only.
bool GetPackets(Channel& channel, std::size_t streamCount, std::vector<MediaPacket>& packets);
void PutPcmFormat(Message& message, const PcmFormat& format);
bool GetPcmFormat(Channel& channel, PcmFormat& format);
void PutPcmBlocks(Message& message, const std::vector<PcmBlock>& blocks);
// At most kMaxPcmBlocks blocks of kMaxPcmBytes together.
bool GetPcmBlocks(Channel& channel, std::vector<PcmBlock>& blocks);

}  // namespace cli::decoder
