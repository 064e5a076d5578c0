/*
 * Encodes RGBA frames with an FFmpeg encoder and muxes them, together with a source's audio, into
 * a byte sink the caller supplies. Check, Quality and Layout answer questions from an encoder plan
 * alone and need no open file. Open builds the muxer, the video encoder, the audio streams and the
 * converter, and writes the header last. After that, frames, copied packets and decoded samples
 * may come in turn, and Close flushes the encoders and writes the trailer. The steps share one
 * muxer context, one reused frame and packet, and tables indexed by the source's audio stream
 * number.
 */
#include "video/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "video/audio_encoder.h"
#include "video/codec_parameters.h"
#include "video/ffmpeg_log.h"
#include "video/video_encoders.h"

namespace cli {
namespace {

// An upper bound, not the count itself: a 16-core machine gets 4 and a 2-core one 2. Where
// hardware_concurrency does not know and answers 0, the clamp in OpenEncoder makes it 1.
constexpr unsigned kEncoderThreads = 4;
// The rows of RGBA converted at once: even, for 4:2:0's chroma; a 1080p
// band is 0.25 MB where the frame is 8.3.
constexpr int kBandRows = 32;

// Matroska (and WebM) times every frame in whole milliseconds.
constexpr AVRational kMatroskaTimeBase{1, 1000};

bool TimesInMilliseconds(const AVOutputFormat& muxer) {
  const std::string name = muxer.name;
  return name == "matroska" || name == "webm";
}

// a is a finer time base than b.
bool Finer(AVRational a, AVRational b) { return av_cmp_q(a, b) < 0; }

// The muxer's writes go to the command's sink, which keeps the first
// refusal of the system (a full disk) and never fails them towards FFmpeg.
int WriteToSink(void* opaque, std::uint8_t* data, int size) {
  static_cast<ByteSink*>(opaque)->Write(data, static_cast<std::size_t>(size));
  return size;
}

// A read callback has to say the end with AVERROR_EOF, so a read of no bytes is turned into that
// and not returned as 0.
int ReadFromSink(void* opaque, std::uint8_t* data, int size) {
  const std::size_t n = static_cast<ByteSink*>(opaque)->Read(data, static_cast<std::size_t>(size));
  return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

std::int64_t SeekInSink(void* opaque, std::int64_t offset, int whence) {
  ByteSink& sink = *static_cast<ByteSink*>(opaque);
  // AVSEEK_FORCE is only a hint that FFmpeg may mix into whence; left in, it would send a valid
  // seek to the default case.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      // A question, not a move: the sink's position stays where it is.
      return static_cast<std::int64_t>(sink.Size());
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += static_cast<std::int64_t>(sink.Tell());
      break;
    case SEEK_END:
      offset += static_cast<std::int64_t>(sink.Size());
      break;
    default:
      return AVERROR(EINVAL);
  }
  // By now the offset counts from the start of the file: with 1000 bytes written, SEEK_END and
  // -100 give 900. A negative one is refused before the cast below would make it a huge unsigned
  // position.
  if (offset < 0) return AVERROR(EINVAL);
  sink.Seek(static_cast<std::uint64_t>(offset));
  return offset;
}

// FFmpeg's rationals hold ints, ours 64-bit values. Each part is capped by itself, so the ratio is
// kept only while both fit: 30000/1001 passes unchanged, but a part of 3000000000 becomes
// 2147483647.
AVRational ToAV(const Rational& r) {
  const auto clamp = [](std::int64_t v) {
    return static_cast<int>(std::min<std::int64_t>(v, std::numeric_limits<int>::max()));
  };
  return AVRational{clamp(r.num), clamp(r.den)};
}

bool TakesAlpha(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
}

// The depth of the deepest component: 8 for yuv420p, 10 for yuv420p10le. A format FFmpeg cannot
// describe gives 0, which HandedOver then treats as no deeper than 8 bits.
int BitsOf(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  int bits = 0;
  for (int c = 0; descriptor && c < descriptor->nb_components; ++c) {
    bits = std::max(bits, descriptor->comp[c].depth);
  }
  return bits;
}

// Whether a picture of this size has whole chroma samples in `format`: in
// 4:2:0 and 4:2:2 only even sizes do, which x264 and x265 require.
bool CoversWholeChroma(AVPixelFormat format, int width, int height) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  if (!descriptor || (descriptor->flags & AV_PIX_FMT_FLAG_RGB)) return true;
  // The descriptor holds shifts: 4:2:0 has 1 and 1, so both sides must divide by 2 and 1919x1080
  // fails; 4:2:2 has 1 and 0, so only the width must; 4:4:4 has 0 and 0 and takes any size.
  const int across = 1 << descriptor->log2_chroma_w, down = 1 << descriptor->log2_chroma_h;
  return width % across == 0 && height % down == 0;
}

// Whether the muxer takes a stream of these parameters as it is: asked of
// the muxer itself, which refuses at its set-up what its codec list claims
// (FLAC in mp4 is experimental there).
bool TakesAsItIs(const AVOutputFormat* muxer, const CodecParameters& given) {
  // The answer may also be negative, when the muxer cannot tell. Here only a clear yes goes on to
  // the trial; Check, for video, stops only at a clear no.
  if (avformat_query_codec(muxer, static_cast<AVCodecID>(given.codecId), FF_COMPLIANCE_NORMAL) !=
      1) {
    return false;
  }
  // A throwaway muxer with this one stream, set up against a memory buffer, so the trial writes
  // nothing to the real output and adds no stream to it.
  AVFormatContext* trial = nullptr;
  if (avformat_alloc_output_context2(&trial, muxer, nullptr, nullptr) < 0) return false;
  AVStream* stream = avformat_new_stream(trial, nullptr);
  bool taken = stream && ffmpeg::FillCodecParameters(given, *stream->codecpar) &&
               avio_open_dyn_buf(&trial->pb) >= 0;
  // True here means that the memory buffer was opened too, as the conditions above stop at the
  // first failure; so only this branch has one to close.
  if (taken) {
    // Cleared as AddCopiedStream clears it, so that the trial asks about the stream as it would
    // really be added and is not refused over the source container's tag.
    stream->codecpar->codec_tag = 0;
    stream->time_base = ToAV(given.timeBase);
    taken = avformat_init_output(trial, nullptr) >= 0;
    std::uint8_t* bytes = nullptr;
    // Closing ends the I/O context but hands its bytes to the caller, who has to free them; pb is
    // then cleared, as it points at nothing any more.
    avio_close_dyn_buf(trial->pb, &bytes);
    av_free(bytes);
    trial->pb = nullptr;
  }
  avformat_free_context(trial);
  TakeFFmpegError();  // the muxer's refusal is the note's, not the next error's
  return taken;
}

// "flac", "flac or mp3", "aac, flac or mp3".
std::string OneOf(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    list += i == 0 ? "" : (i + 1 == names.size() ? " or " : ", ");
    list += names[i];
  }
  return list;
}

// The source's audio streams that one note is about, and what became of
// them: said once for them all.
struct AudioNote {
  std::string fate;    // "re-encoded as AAC, 96 kb/s a channel", "dropped"
  std::string reason;  // after the codecs the container does not take
  std::vector<std::string> codecs;
  // How many streams share the note, and the number of the first of them, from 0, which the text
  // names only when the note is about one stream among several.
  std::size_t count = 0, first = 0;

  // The total is of all the source's audio streams, with or without a note. With 3 in all and 2
  // dropped ones, flac and opus, the text begins "2 of the source's 3 audio streams (flac, opus)
  // are dropped".
  std::string Text(std::size_t total, const std::string& muxer) const {
    std::string codecList;
    for (std::size_t i = 0; i < codecs.size(); ++i) codecList += (i ? ", " : "") + codecs[i];
    std::string subject;
    if (total == 1) {
      subject = "the source's audio (" + codecList + ") is ";
    } else if (count == total) {
      subject = "the source's " + std::to_string(total) + " audio streams (" + codecList + ") are ";
    } else if (count == 1) {
      subject = "the source's audio stream " + std::to_string(first) + " (" + codecList + ") is ";
    } else {
      subject = std::to_string(count) + " of the source's " + std::to_string(total) +
                " audio streams (" + codecList + ") are ";
    }
    // The reason follows the codec list with no space between, so one that is not empty brings its
    // own leading comma, as those from AddReencodedStream do.
    return subject + fate + ": " + muxer + " files do not take " + OneOf(codecs) + reason;
  }
};

// The samples handed over: 16-bit for a deep render into a format of more
// than 8 bits, else 8-bit.
SampleType HandedOver(AVPixelFormat format, SampleType rendered) {
  // Layout reports this choice to the caller, and Open picks swscale's source format and the row
  // size by it. Both must keep using the same rule, or rows would be read at the wrong width.
  return rendered != SampleType::k8 && BitsOf(format) > 8 ? SampleType::k16 : SampleType::k8;
}

// One object writes one file: Open neither frees nor resets what an earlier Open made. The FFmpeg
// objects are owned through raw pointers that stay null until made, so the destructor can follow
// an Open that failed at any step. The sink is borrowed and must outlive the writing.
class FFmpegVideoWriter final : public VideoFileWriter {
 public:
  FFmpegVideoWriter() { CatchFFmpegLog(); }
  ~FFmpegVideoWriter() override;

  bool Check(const VideoEncoding& encoding) override;
  std::optional<QualityScale> Quality(const VideoEncoding& encoding) override;
  VideoLayout Layout(const VideoEncoding& encoding, int width, int height,
                     SampleType rendered) override;
  bool Open(const VideoEncoding& encoding, const VideoStreamSetup& setup, ByteSink* sink) override;
  std::optional<PcmFormat> Reencoded(int stream) const override;
  const std::vector<std::string>& Notes() const override { return notes_; }
  bool WriteFrame(const std::function<const void*(int y, int rows)>& band,
                  std::int64_t pts) override;
  bool WritePacket(const MediaPacket& packet) override;
  bool WriteSamples(int stream, const PcmBlock& block, Rational until) override;
  bool Close() override;
  std::string Error() const override { return note_.Why(); }

 private:
  bool Fail(const std::string& step, int code) {
    return note_.Fail(step + ": " + FFmpegReason(code));
  }
  bool OpenEncoder(const EncoderPlan& plan, const VideoEncoding& encoding,
                   const VideoStreamSetup& setup);
  // The source's audio copied, re-encoded or dropped, with the notes that
  // say so; false when FFmpeg has no memory for a stream's parameters.
  bool AddAudioStreams(const VideoEncoding& encoding, const VideoStreamSetup& setup);
  bool AddCopiedStream(const CodecParameters& given);
  // The stream re-encoded, or why it cannot be (empty: it is).
  std::string AddReencodedStream(const VideoEncoding& encoding, const CodecParameters& given,
                                 std::size_t i, bool decodable);
  void NoteAudio(const std::string& fate, const std::string& reason, const std::string& codec,
                 std::size_t stream);
  bool Drain();  // the encoder's packets into the muxer

  FailureNote note_;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVStream* stream_ = nullptr;
  SwsContext* scaler_ = nullptr;
  AVFrame* frame_ = nullptr;
  // Shared by the encoder's packets in Drain and the copied ones in WritePacket, so it must be
  // empty again after each use.
  AVPacket* packet_ = nullptr;
  int width_ = 0, height_ = 0;
  std::size_t sampleBytes_ = 1;
  std::int64_t next_ = 0;                   // the next frame's number
  AVRational given_{1, 1};                  // of the timestamps handed over
  std::int64_t last_ = AV_NOPTS_VALUE;      // the last frame's, in the encoder's time base
  // This and the next two tables run in step, one entry for each source audio stream. A copied
  // stream has an output index and no encoder, a re-encoded one an encoder and -1, a dropped one
  // neither.
  std::vector<int> outputStream_;           // copied streams' in the file, else -1
  std::vector<AVRational> packetTimeBase_;  // of their packets as handed over
  std::vector<std::unique_ptr<AudioEncoder>> encoders_;  // of streams re-encoded
  std::vector<AudioNote> audioNotes_;
  std::vector<std::string> notes_;
};

FFmpegVideoWriter::~FFmpegVideoWriter() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  sws_freeContext(scaler_);
  avcodec_free_context(&encoder_);
  if (format_) avformat_free_context(format_);
  // avio_context_free leaves the buffer alone, so it is freed first, and through the context,
  // because FFmpeg may have replaced the one Open allocated. The muxer, which points to this
  // context, is already gone.
  if (io_) av_freep(&io_->buffer);
  avio_context_free(&io_);
}

bool FFmpegVideoWriter::Check(const VideoEncoding& encoding) {
  const AVOutputFormat* muxer = av_guess_format(encoding.muxer.c_str(), nullptr, nullptr);
  if (!muxer) return note_.Fail("this FFmpeg has no " + encoding.muxer + " muxer");
  // Only the codec and its id are used here, so a common size and depth stand in for the render's,
  // which this call is not given.
  const EncoderPlan plan = PlanEncoder(encoding.codec, 1920, 1080, SampleType::k8);
  if (!plan.codec) {
    return note_.Fail("this FFmpeg has no video encoder '" + encoding.codec +
                      "' (see 'ffmpeg -encoders')");
  }
  if (avformat_query_codec(muxer, plan.codec->id, FF_COMPLIANCE_NORMAL) == 0) {
    return note_.Fail(std::string(muxer->name) + " files do not take " +
                      avcodec_get_name(plan.codec->id) + " video ('" + encoding.codec + "')");
  }
  return true;
}

std::optional<QualityScale> FFmpegVideoWriter::Quality(const VideoEncoding& encoding) {
  return PlanEncoder(encoding.codec, 1920, 1080, SampleType::k8).quality;
}

VideoLayout FFmpegVideoWriter::Layout(const VideoEncoding& encoding, int width, int height,
                                      SampleType rendered) {
  const EncoderPlan plan = PlanEncoder(encoding.codec, width, height, rendered);
  VideoLayout layout;
  // An unknown encoder gives a default layout and no error; Check and Open are the calls that
  // report it.
  if (!plan.codec) return layout;
  const char* name = av_get_pix_fmt_name(plan.pixelFormat);
  layout.pixelFormat = name ? name : "";
  layout.alpha = TakesAlpha(plan.pixelFormat);
  layout.sampleType = HandedOver(plan.pixelFormat, rendered);
  layout.colour = plan.colour;
  return layout;
}

// Needs format_ already allocated, and has to run before the header is written, since it adds the
// video stream. It also sets given_, by which WriteFrame reads its timestamps.
bool FFmpegVideoWriter::OpenEncoder(const EncoderPlan& plan, const VideoEncoding& encoding,
                                    const VideoStreamSetup& setup) {
  encoder_ = avcodec_alloc_context3(plan.codec);
  if (!encoder_) return Fail("cannot set up the encoder", AVERROR(ENOMEM));
  encoder_->width = setup.width;
  encoder_->height = setup.height;
  encoder_->framerate = ToAV(setup.frameRate);
  // With a source clock, timestamps count its ticks. Without one (0/1) they count frames: 24/1
  // turns into a time base of 1/24, and frame 48 stands at 2 seconds.
  given_ = setup.timeBase.num > 0 ? ToAV(setup.timeBase) : av_inv_q(encoder_->framerate);
  encoder_->time_base = given_;
  if (TimesInMilliseconds(*format_->oformat) && Finer(given_, kMatroskaTimeBase)) {
    encoder_->time_base = kMatroskaTimeBase;
    // A fine clock alone is no loss worth a note: 1/90000 at 24 frames a second merely rounds to
    // milliseconds. At 2000 a second a frame lasts half a millisecond, and WriteFrame has to push
    // frames apart.
    if (Finer(av_inv_q(encoder_->framerate), kMatroskaTimeBase)) {
      notes_.push_back(
          std::string(format_->oformat->name) +
          " files time frames in whole milliseconds: frames closer together than "
          "that (" +
          std::to_string(encoder_->framerate.num / std::max(1, encoder_->framerate.den)) +
          " a second) are written 1 ms apart");
    }
  }
  encoder_->pix_fmt = plan.pixelFormat;
  encoder_->sample_aspect_ratio = AVRational{1, 1};
  encoder_->colorspace = static_cast<AVColorSpace>(plan.colour.matrix);
  encoder_->color_range = static_cast<AVColorRange>(plan.colour.range);
  encoder_->color_primaries = static_cast<AVColorPrimaries>(plan.colour.primaries);
  encoder_->color_trc = static_cast<AVColorTransferCharacteristic>(plan.colour.transfer);
  encoder_->chroma_sample_location = static_cast<AVChromaLocation>(plan.colour.chromaLocation);
  // The render takes every core; each encoder thread holds frames of its own.
  encoder_->thread_count =
      static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kEncoderThreads));
  // Such containers keep the codec's set-up data in their header and not in the stream. The flag
  // counts only if set before avcodec_open2.
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
    encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  AVDictionary* options = nullptr;
  av_dict_parse_string(&options, plan.options, "=", ":", 0);
  const int quality = encoding.quality.value_or(plan.defaultQuality);
  // A default of 0 means the plan sets no quality, and the encoder's own stands. A 0 the user gave
  // is still passed on, because the optional is tested and not its value.
  if (plan.quality && (encoding.quality || plan.defaultQuality != 0)) {
    if (plan.crf) {
      av_dict_set_int(&options, "crf", quality, 0);
      encoder_->bit_rate = 0;  // constant quality, no bit rate to meet
    } else {
      encoder_->flags |= AV_CODEC_FLAG_QSCALE;
      // FFmpeg takes a fixed scale in lambda units, 118 to a step: a quality of 3 becomes 354.
      encoder_->global_quality = quality * FF_QP2LAMBDA;
    }
  }
  const int opened = avcodec_open2(encoder_, plan.codec, &options);
  // avcodec_open2 takes out the options it used and leaves the rest, so the dictionary is freed
  // whether or not opening succeeded.
  av_dict_free(&options);
  // The size is blamed only after the encoder has refused, as other encoders accept odd sizes in
  // the same pixel formats.
  if (opened < 0 && !CoversWholeChroma(plan.pixelFormat, setup.width, setup.height)) {
    TakeFFmpegError();
    return note_.Fail(encoding.codec + " encodes " + av_get_pix_fmt_name(plan.pixelFormat) +
                      ", of even sizes only, not " + std::to_string(setup.width) + "x" +
                      std::to_string(setup.height) +
                      ": give the render an even size (crop or pad the input), or write .mkv or "
                      ".mov, which take any size");
  }
  if (opened < 0) {
    return Fail("cannot open the " + encoding.codec + " encoder for " +
                    std::to_string(setup.width) + "x" + std::to_string(setup.height) + " frames",
                opened);
  }
  // Added after the encoder is open, so that the parameters copied below include the set-up data
  // it made while opening. It is the file's first stream; audio streams come after it.
  stream_ = avformat_new_stream(format_, nullptr);
  if (!stream_) return Fail("cannot add the video stream", AVERROR(ENOMEM));
  stream_->time_base = encoder_->time_base;
  stream_->avg_frame_rate = encoder_->framerate;
  stream_->r_frame_rate = encoder_->framerate;
  const int copiedParameters = avcodec_parameters_from_context(stream_->codecpar, encoder_);
  if (copiedParameters < 0) return Fail("cannot set up the video stream", copiedParameters);
  return true;
}

bool FFmpegVideoWriter::AddAudioStreams(const VideoEncoding& encoding,
                                        const VideoStreamSetup& setup) {
  for (std::size_t i = 0; i < setup.copied.size(); ++i) {
    const CodecParameters& given = setup.copied[i];
    // Every stream gets its entry in all three tables before its fate is known, so that a source
    // stream number indexes them whatever happens to the streams before it.
    packetTimeBase_.push_back(ToAV(given.timeBase));
    outputStream_.push_back(-1);
    encoders_.emplace_back();
    const std::string codec = avcodec_get_name(static_cast<AVCodecID>(given.codecId));
    if (TakesAsItIs(format_->oformat, given)) {
      if (!AddCopiedStream(given)) return false;
      continue;
    }
    // A list shorter than the streams counts the missing ones as not decodable.
    const bool decodable = i < setup.decodable.size() && setup.decodable[i];
    const std::string why = AddReencodedStream(encoding, given, i, decodable);
    if (why.empty()) {
      NoteAudio("re-encoded as " + encoders_[i]->Described(), "", codec, i);
    } else {
      NoteAudio("dropped", why, codec, i);
    }
  }
  // Put into words only now, since a note's count and codecs can grow until the last stream has
  // been seen.
  for (const AudioNote& note : audioNotes_) {
    notes_.push_back(note.Text(setup.copied.size(), format_->oformat->name));
  }
  return true;
}

// Works on the last entry of the tables, so AddAudioStreams must have added this stream's entries
// just before.
bool FFmpegVideoWriter::AddCopiedStream(const CodecParameters& given) {
  AVStream* stream = avformat_new_stream(format_, nullptr);
  if (!stream || !ffmpeg::FillCodecParameters(given, *stream->codecpar)) return false;
  // The source container's tag may mean nothing in this one.
  stream->codecpar->codec_tag = 0;
  stream->time_base = packetTimeBase_.back();
  if (!given.language.empty()) {
    av_dict_set(&stream->metadata, "language", given.language.c_str(), 0);
  }
  outputStream_.back() = stream->index;
  return true;
}

// A reason returned here is no failure of the file: the stream is dropped with a note and the
// video is still written. The encoder is stored only once it has opened, so a null entry reliably
// means the stream is not re-encoded.
std::string FFmpegVideoWriter::AddReencodedStream(const VideoEncoding& encoding,
                                                  const CodecParameters& given, std::size_t i,
                                                  bool decodable) {
  if (!decodable) return ", which this FFmpeg cannot decode";
  const AVCodec* codec = avcodec_find_encoder_by_name(encoding.audioCodec.c_str());
  if (!codec) return ", and this FFmpeg has no " + encoding.audioCodec + " encoder";
  auto encoder = std::make_unique<AudioEncoder>();
  if (!encoder->Open(codec, given, format_)) return ", and " + encoder->Error();
  encoders_[i] = std::move(encoder);
  return "";
}

void FFmpegVideoWriter::NoteAudio(const std::string& fate, const std::string& reason,
                                  const std::string& codec, std::size_t stream) {
  // Streams with the same fate and reason share one note. Two flac streams and an opus one, all
  // re-encoded alike, make a single note with a count of 3 and the codecs flac and opus, each
  // named once.
  auto note = std::find_if(audioNotes_.begin(), audioNotes_.end(), [&](const AudioNote& n) {
    return n.fate == fate && n.reason == reason;
  });
  if (note == audioNotes_.end()) {
    note = audioNotes_.insert(audioNotes_.end(), AudioNote{fate, reason, {}, 0, stream});
  }
  if (std::find(note->codecs.begin(), note->codecs.end(), codec) == note->codecs.end()) {
    note->codecs.push_back(codec);
  }
  ++note->count;
}

bool FFmpegVideoWriter::Open(const VideoEncoding& encoding, const VideoStreamSetup& setup,
                             ByteSink* sink) {
  const EncoderPlan plan = PlanEncoder(encoding.codec, setup.width, setup.height, setup.sampleType);
  if (!plan.codec) return note_.Fail("no video encoder '" + encoding.codec + "'");
  const int made =
      avformat_alloc_output_context2(&format_, nullptr, encoding.muxer.c_str(), nullptr);
  if (made < 0) return Fail("cannot set up the " + encoding.muxer + " muxer", made);
  constexpr int kBufferBytes = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  io_ = buffer ? avio_alloc_context(buffer, kBufferBytes, 1, sink, &ReadFromSink, &WriteToSink,
                                    &SeekInSink)
               : nullptr;
  if (!io_) {
    // Without a context nothing owns the buffer yet; av_free accepts null if that allocation was
    // what failed.
    av_free(buffer);
    return Fail("cannot set up the output", AVERROR(ENOMEM));
  }
  format_->pb = io_;
  // The first flag tells FFmpeg that the I/O context is ours, to be freed in the destructor. The
  // second keeps its version strings out of the file.
  format_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
  if (!OpenEncoder(plan, encoding, setup)) return false;
  if (!AddAudioStreams(encoding, setup)) {
    return Fail("cannot copy the source's streams", AVERROR(ENOMEM));
  }

  width_ = setup.width;
  height_ = setup.height;
  const SampleType handed = HandedOver(plan.pixelFormat, setup.sampleType);
  sampleBytes_ = handed == SampleType::k8 ? 1 : 2;
  const AVPixelFormat source = handed == SampleType::k8 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGBA64LE;
  // Both sizes are the same: only the pixel format and colours are converted, with chroma reduced
  // where the format asks for it.
  scaler_ = sws_getContext(width_, height_, source, width_, height_, plan.pixelFormat,
                           SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP | SWS_BITEXACT,
                           nullptr, nullptr, nullptr);
  if (!scaler_)
    return note_.Fail("swscale cannot convert RGBA to " +
                      std::string(av_get_pix_fmt_name(plan.pixelFormat)));
  // RGB to YUV by the matrix the stream is tagged with, into its range.
  const int* coefficients =
      sws_getCoefficients(IsHighDefinition(width_, height_) ? SWS_CS_ITU709 : SWS_CS_ITU601);
  // The source is full-range RGB, hence the first 1. Brightness stays at 0, and 1 << 16 is 1.0 in
  // 16.16 fixed point, so contrast and saturation are unchanged.
  sws_setColorspaceDetails(scaler_, coefficients, 1, coefficients,
                           plan.colour.range == AVCOL_RANGE_JPEG ? 1 : 0, 0, 1 << 16, 1 << 16);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!frame_ || !packet_) return Fail("cannot set up the frames", AVERROR(ENOMEM));
  frame_->format = plan.pixelFormat;
  frame_->width = width_;
  frame_->height = height_;
  // Reads the format and size set just above, so they must come first.
  const int allocated = av_frame_get_buffer(frame_, 0);
  if (allocated < 0) return Fail("cannot set up the frames", allocated);

  AVDictionary* muxerOptions = nullptr;
  // Comes last because no stream can be added afterwards. The muxer may change the streams' time
  // bases here, so packets are rescaled to the values they hold after this call.
  const int header = avformat_write_header(format_, &muxerOptions);
  av_dict_free(&muxerOptions);
  if (header < 0) return Fail("cannot write the " + encoding.muxer + " header", header);
  return true;
}

bool FFmpegVideoWriter::WriteFrame(const std::function<const void*(int y, int rows)>& band,
                                   std::int64_t pts) {
  // The encoder may still hold the last frame's buffer; in that case the frame gets a new one, and
  // pixels still being encoded are not overwritten.
  const int writable = av_frame_make_writable(frame_);
  if (writable < 0) return Fail("cannot encode a frame", writable);
  const int stride = static_cast<int>(static_cast<std::size_t>(width_) * 4 * sampleBytes_);
  // Slices in order from the top, as swscale takes them.
  for (int y = 0; y < height_; y += kBandRows) {
    // The last band may be shorter: 1080 rows make 33 bands of 32 and one of 24.
    const int rows = std::min(kBandRows, height_ - y);
    const auto* row = static_cast<const std::uint8_t*>(band(y, rows));
    sws_scale(scaler_, &row, &stride, y, rows, frame_->data, frame_->linesize);
  }
  std::int64_t at = av_rescale_q(pts, given_, encoder_->time_base);
  // Encoders want timestamps that rise, but rounding can make two equal. Frames 0 to 3 at 1/2000 s
  // round to 0, 1, 1 and 2 ms and are written at 0, 1, 2 and 3.
  if (last_ != AV_NOPTS_VALUE && at <= last_) at = last_ + 1;
  frame_->pts = last_ = at;
  ++next_;
  frame_->colorspace = encoder_->colorspace;
  frame_->color_range = encoder_->color_range;
  frame_->color_primaries = encoder_->color_primaries;
  frame_->color_trc = encoder_->color_trc;
  frame_->chroma_location = encoder_->chroma_sample_location;
  const int sent = avcodec_send_frame(encoder_, frame_);
  // next_ has already been raised, so the number named is this frame's, from 0.
  if (sent < 0) return Fail("cannot encode frame " + std::to_string(next_ - 1), sent);
  return Drain();
}

// MuxPackets reports through writing whether the muxer or the encoder was at work when it failed,
// which decides the message.
bool FFmpegVideoWriter::Drain() {
  bool writing = false;
  const int muxed = MuxPackets(encoder_, stream_, format_, packet_, writing);
  return muxed == 0 || Fail(writing ? "cannot write a frame" : "cannot encode a frame", muxed);
}

bool FFmpegVideoWriter::WritePacket(const MediaPacket& given) {
  if (given.stream < 0 || static_cast<std::size_t>(given.stream) >= outputStream_.size()) {
    return note_.Fail("a packet of no copied stream (" + std::to_string(given.stream) + ")");
  }
  const auto i = static_cast<std::size_t>(given.stream);
  // A packet of a dropped or re-encoded stream is passed over without error, so the caller need
  // not sort them out; samples to re-encode come through WriteSamples.
  if (outputStream_[i] < 0) return true;
  const int made = av_new_packet(packet_, static_cast<int>(given.data.size()));
  if (made < 0) return Fail("cannot copy a packet", made);
  if (!given.data.empty()) std::memcpy(packet_->data, given.data.data(), given.data.size());
  packet_->pts = given.pts;
  packet_->dts = given.dts;
  packet_->duration = given.duration;
  packet_->flags = given.flags;
  packet_->stream_index = outputStream_[i];
  // From the source's clock to the one the muxer settled on: 48000 at 1/48000 becomes 1000 at
  // 1/1000.
  av_packet_rescale_ts(packet_, packetTimeBase_[i], format_->streams[outputStream_[i]]->time_base);
  // Holds packets back as needed to order the streams by time. It takes over the packet's data and
  // leaves packet_ blank, even on failure, ready for the next use.
  const int written = av_interleaved_write_frame(format_, packet_);
  if (written < 0) return Fail("cannot copy a packet of stream " + std::to_string(i), written);
  return true;
}

// Empty for a stream that is copied, dropped or unknown, so it doubles as the range and null check
// that WriteSamples relies on before indexing.
std::optional<PcmFormat> FFmpegVideoWriter::Reencoded(int stream) const {
  if (stream < 0 || static_cast<std::size_t>(stream) >= encoders_.size() || !encoders_[stream]) {
    return std::nullopt;
  }
  return encoders_[stream]->Format();
}

bool FFmpegVideoWriter::WriteSamples(int stream, const PcmBlock& block, Rational until) {
  if (!Reencoded(stream)) {
    return note_.Fail("samples of no re-encoded stream (" + std::to_string(stream) + ")");
  }
  AudioEncoder& encoder = *encoders_[static_cast<std::size_t>(stream)];
  return encoder.Write(block, until) || note_.Fail(encoder.Error());
}

bool FFmpegVideoWriter::Close() {
  // A null frame tells the encoder that no more come, so that it gives up the frames it still
  // holds; Drain then writes them. No frame can be written after this.
  const int flushed = avcodec_send_frame(encoder_, nullptr);
  if (flushed < 0) return Fail("cannot finish encoding", flushed);
  if (!Drain()) return false;
  // The audio encoders have to hand over their last packets before the trailer, after which the
  // file takes none.
  for (const std::unique_ptr<AudioEncoder>& encoder : encoders_) {
    if (encoder && !encoder->Finish()) return note_.Fail(encoder->Error());
  }
  const int trailer = av_write_trailer(format_);
  if (trailer < 0) return Fail("cannot finish the file", trailer);
  // Up to 64 KB may still sit in the I/O buffer; this passes them to the sink. A refused write
  // does not show in the error below, because WriteToSink always reports success: the sink's owner
  // must ask the sink.
  avio_flush(io_);
  if (io_->error < 0) return Fail("cannot finish the file", io_->error);
  return true;
}

}  // namespace

// The class is local to this file, so callers get it only through the interface; the plugin's
// function table holds this function's address.
std::unique_ptr<VideoFileWriter> NewFFmpegVideoWriter() {
  return std::make_unique<FFmpegVideoWriter>();
}

}  // namespace cli
