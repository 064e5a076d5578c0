/*
 * Turns a stream's compressed packets into blocks of samples in the format the writer asked for.
 * Open checks that format and sets up the codec, and has to succeed before Decode, which relies on
 * the decoder, packet and frame made there. Decode sends one packet and takes out every frame it
 * yields; each frame passes through Resample, which converts it with a resampler kept by
 * ResamplerFor until the frames change kind. Running out of memory is thrown as std::bad_alloc, a
 * refusal in Open is told through Error(), and packets or frames that fail later merely add no
 * block.
 */
#include "video/ffmpeg_audio_decoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cstring>
#include <new>

#include "image_file.h"
#include "video/codec_parameters.h"
#include "video/ffmpeg_handles.h"

namespace cli {
namespace {

using ffmpeg::Words;

// The formats a writer may ask for: rates and channels its encoders take.
constexpr int kMaxSampleRate = 768000, kMaxChannels = 64;

struct FreeResampler {
  void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
using Resampler = std::unique_ptr<SwrContext, FreeResampler>;

class FfmpegAudioDecoder final : public AudioDecoder {
 public:
  // A custom channel layout owns an allocated map that no handle here frees. layout_ needs no such
  // call, as av_channel_layout_default allocates nothing.
  ~FfmpegAudioDecoder() override { av_channel_layout_uninit(&inLayout_); }

  bool Open(const CodecParameters& stream, const PcmFormat& format) override;
  void Decode(const MediaPacket& packet, std::vector<PcmBlock>& blocks) override;
  std::string Error() const override { return note_.Why(); }

 private:
  void Resample(const AVFrame& frame, std::vector<PcmBlock>& blocks);
  bool ResamplerFor(const AVFrame& frame);

  PcmFormat format_;
  AVChannelLayout layout_{};   // format_'s
  AVRational timeBase_{1, 1};  // of the packets
  ffmpeg::Codec decoder_;
  // Reused by every Decode call, as frame_ is, and unreferenced after each use.
  ffmpeg::Packet packet_;
  ffmpeg::Frame frame_;
  Resampler resampler_;
  // What the resampler was set up for: a frame of another kind sets it anew.
  int inFormat_ = -1, inRate_ = 0;
  AVChannelLayout inLayout_{};
  FailureNote note_;
};

bool FfmpegAudioDecoder::Open(const CodecParameters& stream, const PcmFormat& format) {
  // Later casts to AVSampleFormat rely on this range, and the plane array in Resample has room for
  // just kMaxChannels pointers.
  if (format.sampleFormat < 0 || format.sampleFormat >= AV_SAMPLE_FMT_NB ||
      format.sampleRate <= 0 || format.sampleRate > kMaxSampleRate || format.channels <= 0 ||
      format.channels > kMaxChannels) {
    return note_.Fail("no such sample format asked for its audio");
  }
  format_ = format;
  av_channel_layout_default(&layout_, format.channels);
  const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(stream.codecId));
  if (!codec || codec->type != AVMEDIA_TYPE_AUDIO) {
    return note_.Fail("its audio codec is not one this FFmpeg decodes");
  }
  decoder_.reset(avcodec_alloc_context3(codec));
  AVCodecParameters* parameters = avcodec_parameters_alloc();
  const bool filled = parameters && ffmpeg::FillCodecParameters(stream, *parameters) && decoder_ &&
                      avcodec_parameters_to_context(decoder_.get(), parameters) >= 0;
  // Freed before the check, so that the throw cannot leak it.
  avcodec_parameters_free(&parameters);
  if (!filled) throw std::bad_alloc();
  // Without a usable time base, timestamps count as samples at the output rate, and the rescaling
  // in Resample leaves them as they are.
  timeBase_ =
      stream.timeBase.num > 0 && stream.timeBase.den > 0
          ? AVRational{static_cast<int>(stream.timeBase.num), static_cast<int>(stream.timeBase.den)}
          : AVRational{1, format.sampleRate};
  decoder_->pkt_timebase = timeBase_;
  decoder_->thread_count = 1;
  const int opened = avcodec_open2(decoder_.get(), codec, nullptr);
  if (opened == AVERROR(ENOMEM)) throw std::bad_alloc();
  if (opened < 0) {
    return note_.Fail("FFmpeg's " + std::string(codec->name) +
                      " decoder refuses its audio: " + Words(opened));
  }
  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  if (!packet_ || !frame_) throw std::bad_alloc();
  return true;
}

void FfmpegAudioDecoder::Decode(const MediaPacket& given, std::vector<PcmBlock>& blocks) {
  // Copied into a packet of FFmpeg's own because decoders may read past the end of the data, and
  // av_new_packet adds the zeroed padding they need.
  if (av_new_packet(packet_.get(), static_cast<int>(given.data.size())) < 0) {
    throw std::bad_alloc();
  }
  // memcpy must not be given a null pointer even for zero bytes, and empty data may have one.
  if (!given.data.empty()) std::memcpy(packet_->data, given.data.data(), given.data.size());
  packet_->pts = given.pts;
  packet_->dts = given.dts;
  packet_->duration = given.duration;
  packet_->flags = given.flags;
  // The loop below drains the decoder on every call, so a new packet does not find it still full
  // of frames.
  const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
  av_packet_unref(packet_.get());
  if (sent == AVERROR(ENOMEM)) throw std::bad_alloc();
  for (;;) {
    const int received = avcodec_receive_frame(decoder_.get(), frame_.get());
    if (received == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (received < 0) return;  // more to come with the next packet, or none
    Resample(*frame_, blocks);
    av_frame_unref(frame_.get());
  }
}

bool FfmpegAudioDecoder::ResamplerFor(const AVFrame& frame) {
  if (resampler_ && frame.format == inFormat_ && frame.sample_rate == inRate_ &&
      av_channel_layout_compare(&frame.ch_layout, &inLayout_) == 0) {
    return true;
  }
  SwrContext* made = nullptr;
  const int set =
      swr_alloc_set_opts2(&made, &layout_, static_cast<AVSampleFormat>(format_.sampleFormat),
                          format_.sampleRate, const_cast<AVChannelLayout*>(&frame.ch_layout),
                          static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
  // The old resampler goes even if the new one fails. The handle is then left null, so the next
  // frame tries again whatever the in fields still say.
  resampler_.reset(made);
  if (set < 0 || swr_init(resampler_.get()) < 0) {
    resampler_.reset();
    return false;
  }
  inFormat_ = frame.format;
  inRate_ = frame.sample_rate;
  av_channel_layout_uninit(&inLayout_);
  av_channel_layout_copy(&inLayout_, &frame.ch_layout);
  return true;
}

// A frame FFmpeg cannot convert (a rate or layout a crafted file changes to
// mid-stream) is passed over like a packet it cannot decode.
void FfmpegAudioDecoder::Resample(const AVFrame& frame, std::vector<PcmBlock>& blocks) {
  if (frame.nb_samples <= 0 || frame.sample_rate <= 0 || !ResamplerFor(frame)) return;
  PcmBlock block;
  // For example, pts 1000 at 1/1000 s becomes 48000 at 48 kHz; with 32 samples still held, the
  // block starts at 47968. The delay has to be read before swr_convert changes it.
  const std::int64_t pts = frame.best_effort_timestamp;
  // The samples the resampler still holds come out ahead of this frame's.
  block.pts = pts == AV_NOPTS_VALUE
                  ? AV_NOPTS_VALUE
                  : av_rescale_q(pts, timeBase_, AVRational{1, format_.sampleRate}) -
                        swr_get_delay(resampler_.get(), format_.sampleRate);
  // An upper bound that counts the samples held from earlier frames; the conversion may make
  // fewer.
  const int room = swr_get_out_samples(resampler_.get(), frame.nb_samples);
  if (room <= 0) return;
  const auto sampleFormat = static_cast<AVSampleFormat>(format_.sampleFormat);
  const int bytes = av_samples_get_buffer_size(nullptr, format_.channels, room, sampleFormat, 1);
  if (bytes < 0) return;
  block.data.resize(static_cast<std::size_t>(bytes));
  std::uint8_t* planes[kMaxChannels] = {};
  av_samples_fill_arrays(planes, nullptr, block.data.data(), format_.channels, room, sampleFormat,
                         1);
  const int made =
      swr_convert(resampler_.get(), planes, room,
                  const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
  if (made == AVERROR(ENOMEM)) throw std::bad_alloc();
  // With none made, the resampler may have kept the input, to come out with a later frame.
  if (made <= 0) return;
  // The planes laid out for `room` samples close up to those made.
  if (av_sample_fmt_is_planar(sampleFormat) && made < room) {
    // With stereo planar floats, room 1056 and made 1024, the second plane moves from byte 4224 to
    // 4096. Those ranges overlap, hence memmove; going upwards, no plane is overwritten before it
    // has moved.
    const std::size_t plane =
        static_cast<std::size_t>(made) * av_get_bytes_per_sample(sampleFormat);
    for (int c = 1; c < format_.channels; ++c) {
      std::memmove(block.data.data() + c * plane, planes[c], plane);
    }
  }
  block.samples = static_cast<std::uint32_t>(made);
  // Trimmed to exactly the samples made, since AudioEncoder::Write refuses a block whose size
  // differs from its sample count.
  block.data.resize(static_cast<std::size_t>(
      av_samples_get_buffer_size(nullptr, format_.channels, made, sampleFormat, 1)));
  blocks.push_back(std::move(block));
}

}  // namespace

// The decoder comes back unopened; the caller has to call Open on it first.
std::unique_ptr<AudioDecoder> MakeFfmpegAudioDecoder() {
  return std::make_unique<FfmpegAudioDecoder>();
}

}  // namespace cli
