#include "video/ffmpeg_video_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "video/codec_parameters.h"
#include "video/ffmpeg_enums.h"
#include "video/ffmpeg_handles.h"
#include "video/ffmpeg_input.h"
#include "video/frame_index.h"
#include "video/rgba_conversion.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

namespace cli {
namespace {

using ffmpeg::Words;

// libavcodec's threads: enough to decode HD faster than most effects
// render, few enough that their frames and stacks fit the decoder's
// budget.
constexpr int kMaxDecodingThreads = 8;
// Pictures the decoder may fail one after another before the stream is
// taken to end there.
constexpr int kMaxFailuresInARow = 64;
// The longest side the command reads of an image.
constexpr std::int64_t kLongestSide = std::int64_t{1} << 20;

// The samples a decoded picture's depth needs: 8 bits for 8 or fewer, else
// 16.
SampleType SampleTypeOf(int pixelFormat) {
  // The first component decides: 10-bit video gives 16-bit samples, and a format FFmpeg cannot
  // describe gives 8-bit ones.
  const AVPixFmtDescriptor* descriptor =
      av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
  return descriptor && descriptor->comp[0].depth > 8 ? SampleType::k16 : SampleType::k8;
}

bool HasAlpha(int pixelFormat) {
  const AVPixFmtDescriptor* descriptor =
      av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
  return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
}

Rational RationalOf(AVRational value) { return {value.num, value.den}; }

// VP9 carries alpha beside the picture, which only libvpx's decoder reads.
const AVCodec* DecoderFor(const AVStream& stream) {
  // Without libvpx in this FFmpeg build, the lookup falls through to the default decoder.
  const AVDictionaryEntry* alpha = av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
  if (stream.codecpar->codec_id == AV_CODEC_ID_VP9 && alpha && std::string(alpha->value) == "1") {
    if (const AVCodec* libvpx = avcodec_find_decoder_by_name("libvpx-vp9")) return libvpx;
  }
  return avcodec_find_decoder(stream.codecpar->codec_id);
}

// The quarter turns and mirrors of a display matrix as the EXIF orientation
// that turns the picture upright, by where the matrix sends the stored
// picture's x and y axes (FFmpeg's 16.16 a, b and c, d; rows run down).
struct AxisTurn {
  int a, b, c, d;  // signs
  int orientation;
};
constexpr AxisTurn kAxisTurns[] = {{1, 0, 0, 1, 1},   {-1, 0, 0, 1, 2}, {-1, 0, 0, -1, 3},
                                   {1, 0, 0, -1, 4},  {0, 1, 1, 0, 5},  {0, 1, -1, 0, 6},
                                   {0, -1, -1, 0, 7}, {0, -1, 1, 0, 8}};

int Sign(std::int32_t value) { return (value > 0) - (value < 0); }

using DisplayMatrix = std::array<std::int32_t, 9>;

// The stream's display matrix; the identity when it has none.
DisplayMatrix DisplayMatrixOf(const AVStream& stream) {
  DisplayMatrix matrix{1 << 16, 0, 0, 0, 1 << 16, 0, 0, 0, 1 << 30};
  std::size_t size = 0;
  const std::uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (data && size >= sizeof matrix) std::memcpy(matrix.data(), data, sizeof matrix);
  return matrix;
}

// The display matrix as an orientation, 0 for one that turns the picture by
// other than quarter turns.
int OrientationOf(const DisplayMatrix& matrix) {
  for (const AxisTurn& turn : kAxisTurns) {
    if (Sign(matrix[0]) == turn.a && Sign(matrix[1]) == turn.b && Sign(matrix[3]) == turn.c &&
        Sign(matrix[4]) == turn.d) {
      return turn.orientation;
    }
  }
  return 0;
}

// Cover art is also stored as a video stream; leaving it out keeps it from taking a number in
// FindStream.
bool IsVideo(const AVStream& stream) {
  return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
         !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC);
}

class FfmpegVideoReader final : public VideoReader {
 public:
  bool Open(const std::string& path, int stream) override;
  const VideoFormat& Format() const override { return format_; }
  const std::vector<CodecParameters>& AudioStreams() const override { return audio_; }
  bool ReadFrame(std::int64_t index, VideoFrame& frame) override;
  std::int64_t FramesToDecode(std::int64_t index) const override;
  bool ReadAudioPackets(std::size_t bytes, std::vector<MediaPacket>& packets) override;
  std::string Error() const override { return note_.Why(); }

 private:
  bool OpenDemuxer(ffmpeg::Format& demuxer);
  bool FailOpening(const std::string& why);
  int FindStreamInfo();
  bool FindStream(int stream);
  bool OpenDecoder();
  bool CheckFrameSize();
  void DescribeFormat();
  void NoteFormat();
  bool NeedsSeek(std::int64_t index) const;
  bool Seek(std::int64_t index);
  bool Rewind();
  bool DecodeNext();
  void SendNextPacket();
  bool FrameLost(std::int64_t index);

  ffmpeg::InputFile input_;
  ffmpeg::Format demuxer_;
  int stream_ = -1;  // the file's index of the video stream
  ffmpeg::Codec decoder_;
  ffmpeg::FrameIndex index_;
  ffmpeg::Packet packet_;
  ffmpeg::Frame decoded_;
  std::int64_t decodedIndex_ = -1;  // the frame in decoded_, -1 for none
  std::int64_t decodedCount_ = 0;   // frames out since the start, for an untimed stream
  bool demuxed_ = false;            // every packet sent
  bool sizeChangeNoted_ = false;
  ffmpeg::RgbaConversion conversion_;
  VideoFormat format_;
  std::vector<CodecParameters> audio_;
  // Runs parallel to audio_: entry n of both describes the same stream. With video at 0 and audio
  // at 1 and 2, it holds {1, 2}.
  std::vector<int> audioStreams_;  // the file's indices of the audio streams
  ffmpeg::Format audioDemuxer_;
  bool audioDone_ = false;
  FailureNote note_;
};

bool FfmpegVideoReader::OpenDemuxer(ffmpeg::Format& demuxer) {
  AVDictionary* options = nullptr;
  const int error = input_.OpenDemuxer(demuxer, &options);
  av_dict_free(&options);
  if (error == AVERROR(ENOMEM)) throw std::bad_alloc();
  if (error < 0) return FailOpening("FFmpeg reads no video from it: " + Words(error));
  return true;
}

// A file that names another one to read fails for that, whatever the
// demuxer made of the refusal.
bool FfmpegVideoReader::FailOpening(const std::string& why) {
  if (input_.Refused().empty()) return note_.Fail(why);
  return note_.Fail("it " + input_.Refused() + ", which is refused: only the file itself is read");
}

bool FfmpegVideoReader::Open(const std::string& path, int stream) {
  std::string why;
  if (!input_.Open(path, why)) return note_.Fail(why);
  if (!OpenDemuxer(demuxer_)) return false;
  const int found = FindStreamInfo();
  if (found == AVERROR(ENOMEM)) throw std::bad_alloc();
  if (found < 0) return FailOpening("FFmpeg finds no streams in it: " + Words(found));
  if (!FindStream(stream) || !CheckFrameSize() || !OpenDecoder()) return false;
  // The index is read through a demuxer of its own, so that this one starts
  // at the first packet.
  ffmpeg::Format scanned;
  if (!OpenDemuxer(scanned)) return false;
  if (!index_.Scan(*scanned, *demuxer_->streams[stream_])) return note_.Fail(index_.Error());
  packet_.reset(av_packet_alloc());
  decoded_.reset(av_frame_alloc());
  if (!packet_ || !decoded_) throw std::bad_alloc();
  DescribeFormat();
  for (unsigned i = 0; i < demuxer_->nb_streams; ++i) {
    const AVStream& audio = *demuxer_->streams[i];
    if (audio.codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    audioStreams_.push_back(static_cast<int>(i));
    audio_.push_back(ffmpeg::CodecParametersOf(audio));
  }
  return true;
}

// The streams' pictures probed no larger than the file can hold.
int FfmpegVideoReader::FindStreamInfo() {
  std::vector<AVDictionary*> options(demuxer_->nb_streams, nullptr);
  for (AVDictionary*& each : options)
    av_dict_set_int(&each, "max_pixels", input_.LargestFrame(), 0);
  const int found = avformat_find_stream_info(demuxer_.get(), options.data());
  for (AVDictionary*& each : options) av_dict_free(&each);
  return found;
}

bool FfmpegVideoReader::FindStream(int stream) {
  int videos = 0;
  for (unsigned i = 0; i < demuxer_->nb_streams; ++i) {
    if (!IsVideo(*demuxer_->streams[i])) continue;
    if (videos++ == stream) stream_ = static_cast<int>(i);
  }
  if (demuxer_->nb_streams == 0) return FailOpening("FFmpeg finds no streams in it");
  if (videos == 0) return FailOpening("it holds no video stream");
  if (stream_ < 0) {
    return note_.Fail(
        "it has no video stream " + std::to_string(stream) + ": its " + std::to_string(videos) +
        (videos == 1 ? " video stream is" : " video streams are") + " numbered from 0");
  }
  return true;
}

bool FfmpegVideoReader::OpenDecoder() {
  const AVStream& stream = *demuxer_->streams[stream_];
  const AVCodec* codec = DecoderFor(stream);
  if (!codec) {
    const AVCodecParameters& parameters = *stream.codecpar;
    char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
    const std::string named =
        parameters.codec_id != AV_CODEC_ID_NONE
            ? std::string("'") + avcodec_get_name(parameters.codec_id) + "'"
            : std::string("tagged '") + av_fourcc_make_string(tag, parameters.codec_tag) + "'";
    return note_.Fail("its video codec " + named + " is not one this FFmpeg decodes");
  }
  decoder_.reset(avcodec_alloc_context3(codec));
  if (!decoder_) throw std::bad_alloc();
  if (avcodec_parameters_to_context(decoder_.get(), stream.codecpar) < 0) throw std::bad_alloc();
  decoder_->pkt_timebase = stream.time_base;
  decoder_->thread_count = std::min(kMaxDecodingThreads, std::max(1, av_cpu_count()));
  decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  // No picture larger than the file can hold is ever made, whatever it
  // declares later.
  decoder_->max_pixels = input_.LargestFrame();
  const int opened = avcodec_open2(decoder_.get(), codec, nullptr);
  if (opened == AVERROR(ENOMEM)) throw std::bad_alloc();
  if (opened < 0) {
    return note_.Fail("FFmpeg's " + std::string(codec->name) +
                      " decoder refuses its video: " + Words(opened));
  }
  if (decoder_->width <= 0 || decoder_->height <= 0) {
    return note_.Fail("its video stream states no picture size");
  }
  return true;
}

// The size the stream declares, checked before any frame is decoded: the
// longest side and the most pixels the command reads, and no more pixels
// than a file of its size holds.
bool FfmpegVideoReader::CheckFrameSize() {
  const AVCodecParameters& parameters = *demuxer_->streams[stream_]->codecpar;
  const std::int64_t width = parameters.width, height = parameters.height;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width > kLongestSide || height > kLongestSide) {
    return note_.Fail("its video declares frames of " + size + " pixels, a side longer than the " +
                      std::to_string(kLongestSide) + " pixels the command reads");
  }
  if (width * height > input_.LargestFrame()) {
    return note_.Fail("its video declares frames of " + size + " pixels, more than its " +
                      std::to_string(input_.Bytes()) + " bytes can hold (at most " +
                      std::to_string(input_.LargestFrame()) + " pixels)");
  }
  return true;
}

void FfmpegVideoReader::DescribeFormat() {
  const AVStream& stream = *demuxer_->streams[stream_];
  const AVCodecParameters& parameters = *stream.codecpar;
  format_.width = parameters.width;
  format_.height = parameters.height;
  format_.frameRate = RationalOf(ffmpeg::FrameRateOf(stream));
  format_.timeBase = RationalOf(stream.time_base);
  const AVRational aspect =
      av_guess_sample_aspect_ratio(demuxer_.get(), demuxer_->streams[stream_], nullptr);
  format_.pixelAspect = aspect.num > 0 && aspect.den > 0 ? RationalOf(aspect) : Rational{0, 1};
  format_.frameCount = index_.Count();
  format_.firstPts = index_.Pts(0);
  const int pixelFormat =
      decoder_->pix_fmt != AV_PIX_FMT_NONE ? decoder_->pix_fmt : parameters.format;
  format_.sampleType = SampleTypeOf(pixelFormat);
  format_.hasAlpha = HasAlpha(pixelFormat) || std::string(decoder_->codec->name) == "libvpx-vp9";
  using ffmpeg::ValueIn;
  format_.colour = {ValueIn(parameters.color_space, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED),
                    ValueIn(parameters.color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED),
                    ValueIn(parameters.color_primaries, AVCOL_PRI_NB, AVCOL_PRI_UNSPECIFIED),
                    ValueIn(parameters.color_trc, AVCOL_TRC_NB, AVCOL_TRC_UNSPECIFIED),
                    ValueIn(parameters.chroma_location, AVCHROMA_LOC_NB, AVCHROMA_LOC_UNSPECIFIED)};
  format_.codecName = decoder_->codec->name;
  format_.orientation = OrientationOf(DisplayMatrixOf(stream));
  NoteFormat();
}

// What the frames leave out or take as they are, for the user.
void FfmpegVideoReader::NoteFormat() {
  const AVStream& stream = *demuxer_->streams[stream_];
  format_.notes = index_.Notes();
  if (format_.orientation == 0) {
    const double degrees = av_display_rotation_get(DisplayMatrixOf(stream).data());
    format_.notes.push_back(
        "turns its picture by " +
        (std::isfinite(degrees) ? std::to_string(std::lround(-degrees)) : std::string("a matrix")) +
        " degrees, not by quarter turns: its frames are read unturned");
    format_.orientation = 1;
  }
  const int fields = ffmpeg::ValueOf(stream.codecpar->field_order);
  if (fields != AV_FIELD_UNKNOWN && fields != AV_FIELD_PROGRESSIVE) {
    format_.notes.push_back(
        "is interlaced: each frame is read as one picture of both its fields, not deinterlaced");
  }
  int subtitles = 0;
  for (unsigned i = 0; i < demuxer_->nb_streams; ++i) {
    subtitles += demuxer_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
  }
  if (subtitles > 0) {
    format_.notes.push_back("has " + std::to_string(subtitles) + " subtitle stream" +
                            (subtitles == 1 ? "" : "s") +
                            ", which the render neither shows nor copies");
  }
}

bool FfmpegVideoReader::ReadFrame(std::int64_t index, VideoFrame& frame) {
  if (index < 0 || index >= index_.Count()) {
    return note_.Fail("it has no frame " + std::to_string(index) + " (it has " +
                      std::to_string(index_.Count()) + ")");
  }
  if (NeedsSeek(index) && !Seek(index)) return false;
  while (decodedIndex_ < index) {
    if (!DecodeNext()) return FrameLost(index);
  }
  if (decodedIndex_ != index) return FrameLost(index);
  // An untimed stream's frames are spaced by its rate.
  const AVRational rate{static_cast<int>(format_.frameRate.num),
                        static_cast<int>(format_.frameRate.den)};
  frame.pts = index_.Timed() || rate.num <= 0
                  ? index_.Pts(index)
                  : av_rescale_q(index, av_inv_q(rate), demuxer_->streams[stream_]->time_base);
  frame.note.clear();
  if (!sizeChangeNoted_ &&
      (decoded_->width != format_.width || decoded_->height != format_.height)) {
    frame.note = "has frames of another size than its stream states (frame " +
                 std::to_string(index) + " is " + std::to_string(decoded_->width) + "x" +
                 std::to_string(decoded_->height) + ", the stream " +
                 std::to_string(format_.width) + "x" + std::to_string(format_.height) +
                 "): such frames are scaled to the stream's size";
    sizeChangeNoted_ = true;
  }
  frame.samples.resize(FrameBytes(format_));
  if (!conversion_.Convert(*decoded_, format_, frame.samples.data())) {
    return note_.Fail("frame " + std::to_string(index) + " is in a pixel format (" +
                      std::string(av_get_pix_fmt_name(static_cast<AVPixelFormat>(decoded_->format))
                                      ?: "unknown") +
                      ") FFmpeg cannot convert to RGBA");
  }
  return true;
}

// Estimates the cost of a ReadFrame without doing it. With frame 4 held, frame 7 costs 3, and
// frame 4 itself still counts as 1.
std::int64_t FfmpegVideoReader::FramesToDecode(std::int64_t index) const {
  if (!NeedsSeek(index)) return std::max<std::int64_t>(index - decodedIndex_, 1);
  // After a seek, decoding starts at the keyframe: frame 50 with its keyframe at 48 costs 3. An
  // untimed stream starts over, so frame 50 costs 51.
  return index_.Timed() ? index - index_.KeyframeBefore(index) + 1 : index + 1;
}

// Forward within the keyframe's group decodes on; backward, or past a
// keyframe, seeks.
bool FfmpegVideoReader::NeedsSeek(std::int64_t index) const {
  if (decodedIndex_ > index) return true;
  // With frame 10 held, a target whose keyframe is 24 seeks, since 24 > 11 and the frames between
  // are not needed. A keyframe at 11 is simply the next frame, so decoding goes on. Just after
  // Open, -1 + 1 = 0, so targets in the first group need no seek.
  return index_.Timed() && index_.KeyframeBefore(index) > decodedIndex_ + 1;
}

// Leaves the reader at or before the wanted frame, and ReadFrame decodes the rest. An untimed
// stream has no timestamp to seek to, so it starts over.
bool FfmpegVideoReader::Seek(std::int64_t index) {
  if (!index_.Timed()) return Rewind();
  const std::int64_t key = index_.KeyframeBefore(index);
  // The backward flag asks for a position at or before the keyframe's timestamp, not after it.
  if (av_seek_frame(demuxer_.get(), stream_, index_.Pts(key), AVSEEK_FLAG_BACKWARD) < 0) {
    return Rewind();
  }
  // Drops pictures still queued from the old position and ends the draining state, in which the
  // decoder would accept no more packets.
  avcodec_flush_buffers(decoder_.get());
  decodedIndex_ = -1;
  demuxed_ = false;
  // A seek that lands past the frame (a file without a usable index) is
  // made good by decoding from the start.
  if (!DecodeNext()) return Rewind();
  // Landing early is fine: arriving at 40 for frame 50 leaves ten more to decode.
  return decodedIndex_ <= index || Rewind();
}

// Reopens the file instead of seeking to its start, so it also works where seeking fails. The
// decoder is kept and only flushed, and the frame count returns to 0 because untimed frames are
// numbered by counting from the start.
bool FfmpegVideoReader::Rewind() {
  if (!OpenDemuxer(demuxer_)) return false;
  avcodec_flush_buffers(decoder_.get());
  decodedIndex_ = -1;
  decodedCount_ = 0;
  demuxed_ = false;
  return true;
}

// The next frame out of the decoder into decoded_, with its index; false
// once the stream has no more. A packet the decoder refuses is passed over:
// the frames it held are missing, which the caller reports.
bool FfmpegVideoReader::DecodeNext() {
  // Counts pictures that failed during this call; asking for more input or skipping a frame
  // outside the index does not add to it.
  for (int failures = 0; failures < kMaxFailuresInARow;) {
    const int received = avcodec_receive_frame(decoder_.get(), decoded_.get());
    if (received == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (received == 0) {
      const std::int64_t pts =
          decoded_->pts != AV_NOPTS_VALUE ? decoded_->pts : decoded_->best_effort_timestamp;
      // Timed frames are looked up by timestamp, so their numbers hold after a seek. Untimed ones
      // are numbered as they come out, from 0.
      const std::int64_t index = index_.Timed() ? index_.IndexOf(pts) : decodedCount_++;
      // A frame the index does not hold (before an edit list's start) is
      // none of the clip's.
      if (index < 0) continue;
      decodedIndex_ = index;
      return true;
    }
    // Once the end has been sent, a decoder still asking for input has nothing more to give;
    // without this test the loop would feed it the end forever.
    if (received == AVERROR_EOF || (demuxed_ && received == AVERROR(EAGAIN))) return false;
    // A picture the decoder could not make: the next one may come.
    if (received != AVERROR(EAGAIN)) {
      ++failures;
      continue;
    }
    SendNextPacket();
  }
  return false;
}

// The stream's next packet to the decoder, or the end of the stream.
void FfmpegVideoReader::SendNextPacket() {
  for (;;) {
    const int read = av_read_frame(demuxer_.get(), packet_.get());
    if (read == AVERROR(ENOMEM)) throw std::bad_alloc();
    // Any read error counts as the end of the stream, so frames already inside the decoder can
    // still come out.
    if (read < 0) {
      demuxed_ = true;
      // A null packet starts draining, which releases the pictures the decoder held back for
      // reordering or threading.
      avcodec_send_packet(decoder_.get(), nullptr);
      return;
    }
    const bool ours = packet_->stream_index == stream_;
    const int sent = ours ? avcodec_send_packet(decoder_.get(), packet_.get()) : 0;
    // Released before the result is examined, so the packet's data is let go on every path,
    // including the throw below.
    av_packet_unref(packet_.get());
    if (sent == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (ours) return;
  }
}

bool FfmpegVideoReader::FrameLost(std::int64_t index) {
  return note_.Fail("frame " + std::to_string(index) + " could not be decoded");
}

// Each call continues where the last one stopped, in file order. Success with no packets means the
// audio has ended or the file has none.
bool FfmpegVideoReader::ReadAudioPackets(std::size_t bytes, std::vector<MediaPacket>& packets) {
  packets.clear();
  if (audioDone_ || audioStreams_.empty()) return true;
  // Opened on the first request, so a caller that wants no audio never reads the file for it.
  if (!audioDemuxer_ && !OpenDemuxer(audioDemuxer_)) return false;
  const ffmpeg::Packet packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  std::size_t taken = 0;
  // At least one packet is taken even when `bytes` is 0, so an empty result can mean only the end.
  // The last packet may pass the limit: for 1000 bytes and packets of 400, three are taken, 1200
  // in all.
  while (packets.empty() || taken < bytes) {
    const int read = av_read_frame(audioDemuxer_.get(), packet.get());
    if (read == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (read < 0) {
      audioDone_ = true;
      break;
    }
    const auto audio = std::find(audioStreams_.begin(), audioStreams_.end(), packet->stream_index);
    if (audio != audioStreams_.end()) {
      // The packet is renumbered to its place in AudioStreams(): with audio at file indices 1 and
      // 2, index 2 becomes 1. The copy owns its bytes, so the packet can be reused.
      packets.push_back(
          ffmpeg::MediaPacketOf(*packet, static_cast<int>(audio - audioStreams_.begin())));
      taken += static_cast<std::size_t>(packet->size);
    }
    av_packet_unref(packet.get());
  }
  return true;
}

}  // namespace

// The reader has no file yet; its Open comes first.
std::unique_ptr<VideoReader> MakeFfmpegVideoReader() {
  return std::make_unique<FfmpegVideoReader>();
}

}  // namespace cli
