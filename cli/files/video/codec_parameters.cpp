/*
 * Translates FFmpeg's stream and packet structures into plain values that own their bytes, and
 * turns stream parameters back into FFmpeg's form. CodecParametersOf and MediaPacketOf serve the
 * reading side, where the demuxer's buffers may be released as soon as they return.
 * FillCodecParameters serves the writing side and allocates with FFmpeg's own allocator, because
 * the structure it fills later frees that memory itself. The functions share no state.
 */
#include "video/codec_parameters.h"

#include <cstring>

namespace cli::ffmpeg {

CodecParameters CodecParametersOf(const AVStream& stream) {
  const AVCodecParameters& from = *stream.codecpar;
  CodecParameters parameters;
  parameters.codecType = from.codec_type;
  parameters.codecId = from.codec_id;
  parameters.codecTag = from.codec_tag;
  // Only the stated bytes are copied, without the padding FFmpeg keeps after them;
  // FillCodecParameters adds padding again.
  if (from.extradata && from.extradata_size > 0) {
    parameters.extradata.assign(from.extradata, from.extradata + from.extradata_size);
  }
  parameters.format = from.format;
  parameters.bitRate = from.bit_rate;
  parameters.bitsPerCodedSample = from.bits_per_coded_sample;
  parameters.bitsPerRawSample = from.bits_per_raw_sample;
  parameters.profile = from.profile;
  parameters.level = from.level;
  parameters.sampleRate = from.sample_rate;
  parameters.channelOrder = from.ch_layout.order;
  parameters.channels = from.ch_layout.nb_channels;
  // The mask shares a union with other layout data, so it is read only for the native order.
  parameters.channelMask =
      from.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? from.ch_layout.u.mask : 0;
  parameters.blockAlign = from.block_align;
  parameters.frameSize = from.frame_size;
  parameters.initialPadding = from.initial_padding;
  parameters.trailingPadding = from.trailing_padding;
  parameters.seekPreroll = from.seek_preroll;
  // The time base belongs to the stream, not its codec parameters; the timestamps MediaPacketOf
  // copies count in it.
  parameters.timeBase = {stream.time_base.num, stream.time_base.den};
  if (const AVDictionaryEntry* language = av_dict_get(stream.metadata, "language", nullptr, 0)) {
    parameters.language = language->value;
  }
  return parameters;
}

// Timestamps are copied unscaled, still in the source stream's time base, and a packet without
// data gives an empty vector.
MediaPacket MediaPacketOf(const AVPacket& packet, int stream) {
  MediaPacket copied;
  copied.stream = stream;
  copied.pts = packet.pts;
  copied.dts = packet.dts;
  copied.duration = packet.duration;
  copied.flags = packet.flags;
  if (packet.data && packet.size > 0) copied.data.assign(packet.data, packet.data + packet.size);
  return copied;
}

bool FillCodecParameters(const CodecParameters& parameters, AVCodecParameters& into) {
  into.codec_type = static_cast<AVMediaType>(parameters.codecType);
  into.codec_id = static_cast<AVCodecID>(parameters.codecId);
  into.codec_tag = parameters.codecTag;
  // Freeing the old bytes and zeroing the size first keeps pointer and size in agreement if the
  // allocation below fails.
  av_freep(&into.extradata);
  into.extradata_size = 0;
  if (!parameters.extradata.empty()) {
    const auto size = static_cast<int>(parameters.extradata.size());
    // FFmpeg's bitstream readers may read past the end of the data, so the buffer needs this
    // zeroed padding, which extradata_size leaves out.
    into.extradata = static_cast<std::uint8_t*>(
        av_mallocz(static_cast<std::size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!into.extradata) return false;
    std::memcpy(into.extradata, parameters.extradata.data(), parameters.extradata.size());
    into.extradata_size = size;
  }
  into.format = parameters.format;
  into.bit_rate = parameters.bitRate;
  into.bits_per_coded_sample = parameters.bitsPerCodedSample;
  into.bits_per_raw_sample = parameters.bitsPerRawSample;
  into.profile = parameters.profile;
  into.level = parameters.level;
  into.sample_rate = parameters.sampleRate;
  // Releases whatever the old layout holds before it is overwritten.
  av_channel_layout_uninit(&into.ch_layout);
  // A native mask names the speakers, so 0x3 gives front left and right; other orders keep just
  // their channel count, and 2 channels become the default stereo.
  if (parameters.channelOrder == AV_CHANNEL_ORDER_NATIVE) {
    av_channel_layout_from_mask(&into.ch_layout, parameters.channelMask);
  } else {
    av_channel_layout_default(&into.ch_layout, parameters.channels);
  }
  into.block_align = parameters.blockAlign;
  into.frame_size = parameters.frameSize;
  into.initial_padding = parameters.initialPadding;
  into.trailing_padding = parameters.trailingPadding;
  into.seek_preroll = parameters.seekPreroll;
  return true;
}

}  // namespace cli::ffmpeg
