// The video output's copied streams: packets of a source's audio muxed
// beside the rendered frames where the container takes their codec, and
// re-encoded with one note where it does not. The source here is made in
// the test, as the decoder process makes one from an input file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/avutil.h>
#include <libavutil/samplefmt.h>
}

#include "standard_error.h"
#include "video/video_output.h"

namespace {

// Two seconds of 48 kHz stereo 16-bit silence in each of `count` streams,
// in packets of 1024 samples.
class SilenceSource final : public cli::MediaPacketSource {
 public:
  // Packets whose time falls in [gapFrom, gapTo) samples are missing.
  explicit SilenceSource(int count = 1, bool decodes = true, std::int64_t gapFrom = 0,
                         std::int64_t gapTo = 0)
      : decodes_(decodes), gapFrom_(gapFrom), gapTo_(gapTo) {
    cli::CodecParameters pcm;
    pcm.codecType = AVMEDIA_TYPE_AUDIO;
    pcm.codecId = AV_CODEC_ID_PCM_S16LE;
    pcm.sampleRate = 48000;
    pcm.channels = 2;
    pcm.channelOrder = 1;  // AV_CHANNEL_ORDER_NATIVE
    pcm.channelMask = 3;   // front left and right
    pcm.blockAlign = 4;
    pcm.bitsPerCodedSample = 16;
    pcm.timeBase = {1, 48000};
    streams_.assign(static_cast<std::size_t>(count), pcm);
  }

  const std::vector<cli::CodecParameters>& Streams() const override { return streams_; }
  bool Next(cli::MediaPacket& packet) override {
    while (next_ >= gapFrom_ && next_ < gapTo_) next_ += 1024;
    if (next_ >= 2 * 48000) return false;
    packet.stream = stream_;
    packet.pts = packet.dts = next_;
    packet.duration = 1024;
    packet.flags = 1;  // a key packet
    packet.data.assign(1024 * 4, 0);
    if (++stream_ == static_cast<int>(streams_.size())) {
      stream_ = 0;
      next_ += 1024;
    }
    return true;
  }
  // As the decoder hands silence back, at the 48 kHz asked for.
  bool Decode(const cli::MediaPacket& packet, const cli::PcmFormat& format, bool,
              std::vector<cli::PcmBlock>& blocks) override {
    const auto sampleFormat = static_cast<AVSampleFormat>(format.sampleFormat);
    if (format.sampleRate != 48000) return false;
    cli::PcmBlock block;
    block.pts = packet.pts + (packet.pts >= 24000 ? ptsJump : 0);
    block.samples = 1024;
    block.data.resize(static_cast<std::size_t>(
        av_samples_get_buffer_size(nullptr, format.channels, 1024, sampleFormat, 1)));
    if (sampleFormat == AV_SAMPLE_FMT_U8 || sampleFormat == AV_SAMPLE_FMT_U8P) {
      std::fill(block.data.begin(), block.data.end(), std::uint8_t{0x80});
    }
    blocks.assign(1, block);
    ++decoded_;
    return true;
  }
  bool Decodes(int) override { return decodes_; }
  std::string Error() const override { return ""; }
  int Decoded() const { return decoded_; }

  // Added to the decoded time of the samples from half a second on, as a
  // crafted file's timestamps may lie.
  std::int64_t ptsJump = 0;

 private:
  std::vector<cli::CodecParameters> streams_;
  std::int64_t next_ = 0;
  int stream_ = 0;
  int decoded_ = 0;
  bool decodes_;
  std::int64_t gapFrom_, gapTo_;
};

std::string Probe(const std::string& path, const std::string& entries) {
  std::FILE* pipe = popen(
      ("ffprobe -v error -show_entries " + entries + " -of csv=p=0 '" + path + "'").c_str(), "r");
  std::string text;
  char buffer[4096];
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    text.append(buffer, n);
  }
  if (pipe) pclose(pipe);
  return text;
}

std::unique_ptr<sim::World> GreyFrame() {
  auto frame = std::make_unique<sim::World>(32, 16, sim::Depth::k8);
  for (std::byte& b : frame->Bytes()) b = std::byte{128};
  return frame;
}

// One second of video at 24 frames per second, with the source's audio.
std::string WriteWithSilence(const std::string& name, SilenceSource& source) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("solvane-video-output-" + std::to_string(getpid()) + name))
                               .string();
  cli::VideoOutput output(path, {}, 3, &source);
  for (int i = 0; i < 24; ++i) output.Write(GreyFrame());
  output.Finish();
  return path;
}

TEST(VideoOutput, CopiesTheSourcesAudioUpToTheVideosEnd) {
  SilenceSource source;
  const std::string path = WriteWithSilence(".mkv", source);
  EXPECT_EQ(Probe(path, "stream=codec_type,codec_name"), "ffv1,video\npcm_s16le,audio\n");
  EXPECT_EQ(Probe(path, "stream=sample_rate,channels -select_streams a"), "48000,2\n");
  // The packets that begin within the video's second (47 of 1024 samples);
  // the rest are cut.
  EXPECT_EQ(Probe(path, "stream=nb_read_packets -select_streams a -count_packets"), "47\n");
  std::filesystem::remove(path);
}

// The container's own codec where it does not take the source's: Opus in
// webm, AAC in mp4, the samples decoded by the source; one note for all the
// streams, however many; dropped where the source cannot decode them.
struct Reencoding {
  const char* name;
  const char* file;
  int streams;
  bool decodes;
  const char* codecs;  // ffprobe's, a line a stream
  const char* note;
};
void PrintTo(const Reencoding& row, std::ostream* os) { *os << row.name; }

const Reencoding kReencodings[] = {
    {"OpusInWebm", ".webm", 1, true, "vp9,video\nopus,audio\n",
     "solvane: note: the source's audio (pcm_s16le) is re-encoded as Opus, 64 kb/s a channel: "
     "webm files do not take pcm_s16le\n"},
    {"ManyStreamsOneNote", ".mp4", 300, true, nullptr,
     "solvane: note: the source's 300 audio streams (pcm_s16le) are re-encoded as AAC, 96 kb/s "
     "a channel: mp4 files do not take pcm_s16le\n"},
    {"DroppedWhereTheSourceCannotDecodeIt", ".mp4", 2, false, "h264,video\n",
     "solvane: note: the source's 2 audio streams (pcm_s16le) are dropped: mp4 files do not "
     "take pcm_s16le, which this FFmpeg cannot decode\n"},
};

class ReencodedAudio : public testing::TestWithParam<Reencoding> {};

TEST_P(ReencodedAudio, TakesTheContainersCodecWithOneNote) {
  const Reencoding& row = GetParam();
  SilenceSource source(row.streams, row.decodes);
  testing::internal::CaptureStderr();
  // As the command's main takes them: the messages then reach the stream
  // captured while encoders are kept from it.
  cli::TakeStandardStreams();
  const std::string path = WriteWithSilence(row.file, source);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, row.note);
  if (row.codecs) {
    EXPECT_EQ(Probe(path, "stream=codec_name,codec_type"), row.codecs);
  }
  const int carried = row.decodes ? row.streams : 0;
  EXPECT_EQ(Probe(path, "stream=codec_type -select_streams a").size(),
            std::string("audio\n").size() * static_cast<std::size_t>(carried));
  // Each stream's packets that begin within the video's second.
  EXPECT_EQ(source.Decoded(), 47 * carried);
  std::filesystem::remove(path);
}

// Re-encoded samples stay where their timestamps put them: a quarter second
// of packets missing is a quarter second of silence, not the rest of the
// sound moved earlier, so that it ends with the picture.
TEST(VideoOutput, AGapInTheSourcesAudioStaysAGap) {
  SilenceSource source(1, true, 24000, 36000);
  testing::internal::CaptureStderr();
  const std::string path = WriteWithSilence(".mp4", source);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(source.Decoded(), 47 - 12);
  const double duration = std::stod(Probe(path, "stream=duration -select_streams a"));
  EXPECT_NEAR(duration, 1.0, 0.03);
  std::filesystem::remove(path);
}

// Timestamps that jump five minutes ahead mid-stream give no five minutes
// of silence: a gap is filled no further than the picture, so that a small
// file cannot ask for hours of sound.
TEST(VideoOutput, SilenceReachesNoFurtherThanThePicture) {
  SilenceSource source;
  source.ptsJump = 300 * 48000;
  testing::internal::CaptureStderr();
  const std::string path = WriteWithSilence(".mp4", source);
  testing::internal::GetCapturedStderr();
  EXPECT_LT(std::stod(Probe(path, "stream=duration -select_streams a")), 1.1);
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Containers, ReencodedAudio, testing::ValuesIn(kReencodings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
