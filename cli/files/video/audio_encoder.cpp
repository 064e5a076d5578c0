#include "video/audio_encoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

#include "video/ffmpeg_log.h"

namespace cli {
namespace {

// The containers' audio encoders: a bit rate a channel at which AAC and
// Opus are hard to tell from their source, and FLAC lossless.
struct AudioDefaults {
  const char* codec;
  const char* described;
  int bitRatePerChannel;  // 0: the encoder's own (lossless)
};
constexpr AudioDefaults kAudioDefaults[] = {
    {"aac", "AAC", 96000}, {"libopus", "Opus", 64000}, {"flac", "FLAC", 0}};

// Channels at most: the layouts AAC, Opus and FLAC have; more are mixed
// into these.
constexpr int kMaxChannels = 8;
// The samples an encoder of no fixed frame size takes at once.
constexpr int kChunk = 4096;
// Timestamps this far from where the samples stand (20 ms) move them:
// silence for a gap, a cut for an overlap; smaller ones are rounding.
constexpr int kToleranceDivisor = 50;
constexpr std::int64_t kNoTime = AV_NOPTS_VALUE;

bool IsDeep(const CodecParameters& source) {
  switch (source.format) {
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_S64P:
      return true;
    default:
      return source.bitsPerRawSample > 16 || source.bitsPerCodedSample > 16;
  }
}

// Floats where the encoder takes them, else 32 bits for a source deeper
// than 16, else the encoder's first.
AVSampleFormat SampleFormatFor(const AVCodec& codec, const CodecParameters& source) {
  if (!codec.sample_fmts) return AV_SAMPLE_FMT_FLTP;
  AVSampleFormat chosen = codec.sample_fmts[0];
  for (const AVSampleFormat* f = codec.sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT) return *f;
    if (IsDeep(source) && (*f == AV_SAMPLE_FMT_S32 || *f == AV_SAMPLE_FMT_S32P)) chosen = *f;
  }
  return chosen;
}

// The source's rate where the encoder takes it, else 48 kHz, else the
// encoder's highest.
int SampleRateFor(const AVCodec& codec, const CodecParameters& source) {
  const int wanted = source.sampleRate > 0 ? source.sampleRate : 48000;
  if (!codec.supported_samplerates) return wanted;
  int highest = 0;
  bool has48k = false;
  for (const int* r = codec.supported_samplerates; *r != 0; ++r) {
    if (*r == wanted) return wanted;
    has48k = has48k || *r == 48000;
    highest = std::max(highest, *r);
  }
  return has48k ? 48000 : highest;
}

// The encoder's layout of the source's channel count, else stereo (mono
// for mono).
AVChannelLayout LayoutFor(const AVCodec& codec, const CodecParameters& source) {
  const int channels = std::clamp(source.channels, 1, kMaxChannels);
  AVChannelLayout layout{};
  if (!codec.ch_layouts) {
    av_channel_layout_default(&layout, channels);
    return layout;
  }
  for (const AVChannelLayout* l = codec.ch_layouts; l->nb_channels != 0; ++l) {
    if (l->nb_channels == channels) {
      av_channel_layout_copy(&layout, l);
      return layout;
    }
  }
  av_channel_layout_default(&layout, channels == 1 ? 1 : 2);
  return layout;
}

}  // namespace

int MuxPackets(AVCodecContext* encoder, AVStream* stream, AVFormatContext* muxer, AVPacket* packet,
               bool& writing) {
  writing = false;
  for (;;) {
    const int received = avcodec_receive_packet(encoder, packet);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return 0;
    if (received < 0) return received;
    av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
    packet->stream_index = stream->index;
    const int written = av_interleaved_write_frame(muxer, packet);
    if (written < 0) {
      writing = true;
      return written;
    }
  }
}

AudioEncoder::~AudioEncoder() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  if (fifo_) av_audio_fifo_free(fifo_);
  avcodec_free_context(&encoder_);
}

bool AudioEncoder::Fail(const std::string& step, int code) {
  return note_.Fail(step + ": " + FFmpegReason(code));
}

bool AudioEncoder::Open(const AVCodec* codec, const CodecParameters& source,
                        AVFormatContext* muxer) {
  muxer_ = muxer;
  described_ = codec->name;
  for (const AudioDefaults& defaults : kAudioDefaults) {
    if (std::strcmp(codec->name, defaults.codec) == 0) {
      described_ = defaults.described;
      bitRatePerChannel_ = defaults.bitRatePerChannel;
    }
  }
  encoder_ = avcodec_alloc_context3(codec);
  if (!encoder_) return Fail("cannot set up the audio encoder", AVERROR(ENOMEM));
  encoder_->sample_fmt = SampleFormatFor(*codec, source);
  encoder_->sample_rate = SampleRateFor(*codec, source);
  encoder_->ch_layout = LayoutFor(*codec, source);
  encoder_->time_base = AVRational{1, encoder_->sample_rate};
  encoder_->bit_rate =
      static_cast<std::int64_t>(bitRatePerChannel_) * encoder_->ch_layout.nb_channels;
  if (muxer->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // One render gives the same bytes each time: no encoder version written.
  encoder_->flags |= AV_CODEC_FLAG_BITEXACT;
  const int opened = avcodec_open2(encoder_, codec, nullptr);
  if (opened < 0) return Fail("cannot open the " + std::string(codec->name) + " encoder", opened);
  format_ = {encoder_->sample_fmt, encoder_->sample_rate, encoder_->ch_layout.nb_channels};
  frameSize_ = encoder_->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
                   ? encoder_->frame_size
                   : kChunk;
  stream_ = avformat_new_stream(muxer, nullptr);
  if (!stream_) return Fail("cannot add the audio stream", AVERROR(ENOMEM));
  const int copied = avcodec_parameters_from_context(stream_->codecpar, encoder_);
  if (copied < 0) return Fail("cannot set up the audio stream", copied);
  stream_->time_base = encoder_->time_base;
  if (!source.language.empty()) {
    av_dict_set(&stream_->metadata, "language", source.language.c_str(), 0);
  }
  fifo_ = av_audio_fifo_alloc(encoder_->sample_fmt, format_.channels, frameSize_);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!fifo_ || !frame_ || !packet_) return Fail("cannot set up the audio", AVERROR(ENOMEM));
  return true;
}

std::string AudioEncoder::Described() const {
  if (bitRatePerChannel_ == 0) return std::string(described_) + " (lossless)";
  return std::string(described_) + ", " + std::to_string(bitRatePerChannel_ / 1000) +
         " kb/s a channel";
}

bool AudioEncoder::Write(const PcmBlock& block, Rational until) {
  const auto sampleFormat = static_cast<AVSampleFormat>(format_.sampleFormat);
  const int samples = static_cast<int>(std::min<std::uint32_t>(block.samples, 1u << 30));
  const int bytes = av_samples_get_buffer_size(nullptr, format_.channels, samples, sampleFormat, 1);
  if (samples == 0) return true;
  if (bytes < 0 || static_cast<std::size_t>(bytes) != block.data.size()) {
    return note_.Fail("the source's audio came decoded at another size than its samples");
  }
  int skipped = 0;
  if (block.pts != kNoTime) {
    const __int128 ahead = static_cast<__int128>(block.pts) - queued_;
    const std::int64_t tolerance = format_.sampleRate / kToleranceDivisor;
    // Silence reaches no further than the picture: a timestamp far ahead is
    // one gone wrong, and a file of such could otherwise ask for hours.
    const __int128 end =
        until.den > 0 ? static_cast<__int128>(until.num) * format_.sampleRate / until.den : 0;
    const __int128 room = std::max<__int128>(0, end - queued_);
    if (ahead > tolerance) {
      if (!QueueSilence(static_cast<std::int64_t>(std::min(ahead, room)))) return false;
    } else if (ahead < -tolerance) {
      skipped = static_cast<int>(std::min<__int128>(-ahead, samples));
    }
  }
  if (skipped == samples) return true;
  const std::uint8_t* planes[kMaxChannels] = {};
  const bool planar = av_sample_fmt_is_planar(sampleFormat);
  const std::size_t sampleBytes = static_cast<std::size_t>(av_get_bytes_per_sample(sampleFormat));
  const std::size_t planeBytes = sampleBytes * static_cast<std::size_t>(samples);
  const std::size_t skip = sampleBytes * static_cast<std::size_t>(skipped) *
                           (planar ? 1 : static_cast<std::size_t>(format_.channels));
  for (int c = 0; c < (planar ? format_.channels : 1); ++c) {
    planes[c] = block.data.data() + static_cast<std::size_t>(c) * planeBytes + skip;
  }
  return Queue(planes, samples - skipped);
}

bool AudioEncoder::Queue(const std::uint8_t* const* planes, int samples) {
  const int written = av_audio_fifo_write(
      fifo_, reinterpret_cast<void**>(const_cast<std::uint8_t**>(planes)), samples);
  if (written < samples) return Fail("cannot queue the audio", AVERROR(ENOMEM));
  queued_ += samples;
  return EncodeQueued(false);
}

bool AudioEncoder::QueueSilence(std::int64_t samples) {
  const auto sampleFormat = static_cast<AVSampleFormat>(format_.sampleFormat);
  std::vector<std::uint8_t> silence(static_cast<std::size_t>(
      av_samples_get_buffer_size(nullptr, format_.channels, kChunk, sampleFormat, 1)));
  std::uint8_t* planes[kMaxChannels] = {};
  av_samples_fill_arrays(planes, nullptr, silence.data(), format_.channels, kChunk, sampleFormat,
                         1);
  av_samples_set_silence(planes, 0, kChunk, format_.channels, sampleFormat);
  while (samples > 0) {
    const int n = static_cast<int>(std::min<std::int64_t>(samples, kChunk));
    if (!Queue(planes, n)) return false;
    samples -= n;
  }
  return true;
}

// Whole frames out of the queue into the encoder; with `all`, the rest too,
// as the shorter last frame.
bool AudioEncoder::EncodeQueued(bool all) {
  while (av_audio_fifo_size(fifo_) >= frameSize_ || (all && av_audio_fifo_size(fifo_) > 0)) {
    const int n = std::min(frameSize_, av_audio_fifo_size(fifo_));
    av_frame_unref(frame_);
    frame_->nb_samples = n;
    frame_->format = encoder_->sample_fmt;
    frame_->sample_rate = encoder_->sample_rate;
    av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout);
    const int allocated = av_frame_get_buffer(frame_, 0);
    if (allocated < 0) return Fail("cannot encode the audio", allocated);
    av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->extended_data), n);
    frame_->pts = encoded_;
    encoded_ += n;
    if (!Send(frame_)) return false;
  }
  return true;
}

// A frame (nullptr: the end) to the encoder, its packets to the muxer.
bool AudioEncoder::Send(const AVFrame* frame) {
  const int sent = avcodec_send_frame(encoder_, frame);
  if (sent < 0) return Fail("cannot encode the audio", sent);
  bool writing = false;
  const int muxed = MuxPackets(encoder_, stream_, muxer_, packet_, writing);
  return muxed == 0 || Fail(writing ? "cannot write the audio" : "cannot encode the audio", muxed);
}

bool AudioEncoder::Finish() { return EncodeQueued(true) && Send(nullptr); }

}  // namespace cli
