// Video outputs: frames rendered into .mkv, .mp4, .mov and .webm files,
// decoded again with Debian's ffmpeg and compared with the same frames
// rendered as PNG; the command line's checks of --codec and --compression.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "cli_test_support.h"

namespace {

using cli_test::Quote;
using cli_test::ScratchDir;

// What a program prints on stdout; its status in `status`.
std::string Output(const std::string& command, int* status = nullptr) {
  std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  std::string text;
  char buffer[1 << 16];
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    text.append(buffer, n);
  }
  const int raw = pipe ? pclose(pipe) : -1;
  if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return text;
}

bool HaveFFmpeg() {
  int status = 0;
  Output("ffmpeg -version", &status);
  return status == 0;
}

// A picture with a soft transparent edge that moves from frame to frame, so
// that frames differ and compress as pictures do.
void WriteInputSequence(const ScratchDir& dir, int width, int height, int frames) {
  for (int f = 0; f < frames; ++f) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
        rgba.push_back(static_cast<std::uint8_t>(255 * u));
        rgba.push_back(static_cast<std::uint8_t>(255 * v));
        rgba.push_back(static_cast<std::uint8_t>(128 + 100 * std::sin(6 * u + f)));
        rgba.push_back(static_cast<std::uint8_t>(std::min(255.0, 400 * std::abs(u - 0.5))));
      }
    }
    char name[32];
    std::snprintf(name, sizeof name, "in.%04d.png", f);
    cli_test::WriteFile(dir / name, width, height, rgba);
  }
}

const std::vector<std::string> kEffect = {"--intensity",  "150",  "--ray-length", "40@0",
                                          "--ray-length", "80@4", "--center",     "20,10"};

cli_test::Result Render(const ScratchDir& dir, const std::string& output, int frames,
                        std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"render", dir / "in.####.png", output, "--frames",
                                   "0-" + std::to_string(frames - 1)};
  args.insert(args.end(), kEffect.begin(), kEffect.end());
  args.insert(args.end(), more.begin(), more.end());
  return cli_test::Run(dir, args);
}

// Every frame of a file as raw samples of `pixelFormat` (rgba, rgba64le),
// decoded by ffmpeg; `decoder` forces one (libvpx-vp9 for VP9's alpha).
std::string Decoded(const std::string& path, const std::string& pixelFormat,
                    const std::string& decoder = "") {
  return Output("ffmpeg -v error " + (decoder.empty() ? "" : "-c:v " + decoder + " ") + "-i " +
                Quote(path) + " -f rawvideo -pix_fmt " + pixelFormat + " -");
}

std::string DecodedSequence(const ScratchDir& dir, const std::string& pattern,
                            const std::string& pixelFormat) {
  return Output("ffmpeg -v error -start_number 0 -i " + Quote(dir / pattern) +
                " -f rawvideo -pix_fmt " + pixelFormat + " -");
}

std::map<std::string, std::string> Probe(const std::string& path) {
  const std::string text = Output(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,width,height,r_frame_rate,nb_read_frames,pix_fmt,color_space,"
      "color_range,color_primaries,color_transfer:stream_tags=alpha_mode -of "
      "default=noprint_wrappers=1 " +
      Quote(path));
  std::map<std::string, std::string> fields;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    at = end + 1;
  }
  return fields;
}

// PSNR of 8-bit RGBA frames, of the colour multiplied by alpha (what a
// viewer sees over black, and what a codec without alpha holds) or of alpha.
double Psnr(const std::string& a, const std::string& b, bool alpha) {
  double squares = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) {
    const auto at = [](const std::string& s, std::size_t k) {
      return static_cast<double>(static_cast<unsigned char>(s[k]));
    };
    if (alpha) {
      squares += std::pow(at(a, i + 3) - at(b, i + 3), 2);
      ++count;
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      const double x = at(a, i + c) * at(a, i + 3) / 255, y = at(b, i + c) * at(b, i + 3) / 255;
      squares += (x - y) * (x - y);
      ++count;
    }
  }
  const double mse = squares / std::max<std::size_t>(count, 1);
  return mse == 0 ? 100 : 10 * std::log10(255.0 * 255.0 / mse);
}

class Video : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFFmpeg()) GTEST_SKIP() << "no ffmpeg to decode the videos";
  }
};

// FFV1 holds the render's samples exactly: a video decodes to the frames
// the same command writes as PNG, at 8 and at 16 bits.
TEST_F(Video, FfvOneHoldsExactlyThePngFrames) {
  ScratchDir dir;
  WriteInputSequence(dir, 64, 48, 5);
  for (const char* depth : {"8", "16"}) {
    SCOPED_TRACE(depth);
    const std::string format = depth == std::string("8") ? "rgba" : "rgba64le";
    ASSERT_EQ(Render(dir, dir / "out.mkv", 5, {"--depth", depth}).status, 0);
    ASSERT_EQ(Render(dir, dir / "png.####.png", 5, {"--depth", depth}).status, 0);
    const std::string video = Decoded(dir / "out.mkv", format);
    ASSERT_EQ(video.size(), 64u * 48 * 4 * 5 * (format == "rgba" ? 1 : 2));
    EXPECT_TRUE(video == DecodedSequence(dir, "png.%04d.png", format));
    EXPECT_EQ(Probe(dir / "out.mkv")["pix_fmt"], format == "rgba" ? "bgra" : "gbrap16le");
  }
}

// An encoder named with --codec takes the pixel format of its own that
// loses least: PNG in a MOV keeps RGBA exactly.
TEST_F(Video, AnyEncoderByNameKeepsWhatItsFormatHolds) {
  ScratchDir dir;
  WriteInputSequence(dir, 32, 24, 3);
  ASSERT_EQ(Render(dir, dir / "out.mov", 3, {"--codec", "png"}).status, 0);
  ASSERT_EQ(Render(dir, dir / "png.####.png", 3).status, 0);
  EXPECT_EQ(Probe(dir / "out.mov")["pix_fmt"], "rgba");
  EXPECT_TRUE(Decoded(dir / "out.mov", "rgba") == DecodedSequence(dir, "png.%04d.png", "rgba"));
}

// Lossy codecs: the stream's count, size, rate and colour tags as written,
// its pixels near the PNG render, and alpha kept where the codec has it.
struct Lossy {
  const char* name;
  const char* file;
  int width, height;
  std::vector<std::string> options;             // for the video and the PNG render
  std::vector<std::string> encoding;            // for the video alone
  std::map<std::string, std::string> expected;  // ffprobe's fields
  const char* alphaDecoder;                     // nullptr for a codec without alpha
  double minPsnr;
};
void PrintTo(const Lossy& row, std::ostream* os) { *os << row.name; }

const std::map<std::string, std::string> kSdTags = {{"color_space", "smpte170m"},
                                                    {"color_primaries", "smpte170m"},
                                                    {"color_transfer", "smpte170m"},
                                                    {"color_range", "tv"}};
std::map<std::string, std::string> With(std::map<std::string, std::string> fields,
                                        const std::map<std::string, std::string>& more) {
  fields.insert(more.begin(), more.end());
  return fields;
}

const Lossy kLossy[] = {
    {"H264",
     "out.mp4",
     64,
     48,
     {},
     {},
     With(kSdTags, {{"codec_name", "h264"}, {"pix_fmt", "yuv420p"}}),
     nullptr,
     30},
    // HD by its width alone, so that it renders quickly under sanitizers.
    {"H264Hd",
     "out.mp4",
     1040,
     32,
     {"--fps", "25"},
     {},
     {{"codec_name", "h264"},
      {"pix_fmt", "yuv420p"},
      {"r_frame_rate", "25/1"},
      {"color_space", "bt709"},
      {"color_primaries", "bt709"},
      {"color_transfer", "bt709"},
      {"color_range", "tv"}},
     nullptr,
     30},
    {"ProRes4444",
     "out.mov",
     64,
     48,
     {},
     {},
     With(kSdTags, {{"codec_name", "prores"}, {"pix_fmt", "yuva444p12le"}}),
     "prores",
     40},
    {"Vp9",
     "out.webm",
     64,
     48,
     {"--fps", "30000/1001"},
     {},
     With(kSdTags,
          {{"codec_name", "vp9"}, {"r_frame_rate", "30000/1001"}, {"TAG:alpha_mode", "1"}}),
     "libvpx-vp9",
     30},
    {"H264ByCodecInMov",
     "out.mov",
     64,
     48,
     {},
     {"--codec", "libx264", "--compression", "18"},
     With(kSdTags, {{"codec_name", "h264"}}),
     nullptr,
     30},
};

class LossyVideo : public testing::TestWithParam<Lossy> {
 protected:
  void SetUp() override {
    if (!HaveFFmpeg()) GTEST_SKIP() << "no ffmpeg to decode the videos";
  }
};

TEST_P(LossyVideo, HasItsFramesTagsAndPixelsNearThePngRender) {
  const Lossy& row = GetParam();
  ScratchDir dir;
  constexpr int kFrames = 5;
  WriteInputSequence(dir, row.width, row.height, kFrames);
  std::vector<std::string> videoOptions = row.options;
  videoOptions.insert(videoOptions.end(), row.encoding.begin(), row.encoding.end());
  const cli_test::Result video = Render(dir, dir / row.file, kFrames, videoOptions);
  ASSERT_EQ(video.status, 0) << video.err;
  ASSERT_EQ(Render(dir, dir / "png.####.png", kFrames, row.options).status, 0);

  std::map<std::string, std::string> probed = Probe(dir / row.file);
  EXPECT_EQ(probed["width"], std::to_string(row.width));
  EXPECT_EQ(probed["height"], std::to_string(row.height));
  EXPECT_EQ(probed["nb_read_frames"], std::to_string(kFrames));
  if (!row.expected.count("r_frame_rate")) {
    EXPECT_EQ(probed["r_frame_rate"], "24/1");
  }
  for (const auto& [field, value] : row.expected) EXPECT_EQ(probed[field], value) << field;

  const std::string png = DecodedSequence(dir, "png.%04d.png", "rgba");
  const std::string decoded =
      Decoded(dir / row.file, "rgba", row.alphaDecoder ? row.alphaDecoder : "");
  ASSERT_EQ(decoded.size(), png.size());
  EXPECT_GE(Psnr(decoded, png, false), row.minPsnr);
  if (row.alphaDecoder) {
    EXPECT_GE(Psnr(decoded, png, true), row.minPsnr);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, LossyVideo, testing::ValuesIn(kLossy),
                         [](const auto& info) { return std::string(info.param.name); });

// A still into a video: every frame of --frames, the still rendered at each.
TEST_F(Video, AStillFillsEveryFrame) {
  ScratchDir dir;
  WriteInputSequence(dir, 32, 32, 1);
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "in.0000.png", dir / "out.mkv", "--frames", "0-6"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Probe(dir / "out.mkv")["nb_read_frames"], "7");
}

// With --extent full the rays reach further as they grow, and a video's
// frames have one size: every frame lies on the reach of all of them, the
// last frame's here, instead of the second being refused.
TEST_F(Video, AGrowingReachGivesEveryFrameTheSizeOfAll) {
  ScratchDir dir;
  WriteInputSequence(dir, 32, 24, 1);
  const std::vector<std::string> growing = {"--extent",     "full", "--ray-length", "20@0",
                                            "--ray-length", "90@4", "--center",     "16,12"};
  std::vector<std::string> video = {"render", dir / "in.0000.png", dir / "out.mkv", "--frames",
                                    "0-4"};
  video.insert(video.end(), growing.begin(), growing.end());
  const cli_test::Result result = cli_test::Run(dir, video);
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> last = {"render", dir / "in.0000.png", dir / "last.png", "--frames",
                                   "4-4"};
  last.insert(last.end(), growing.begin(), growing.end());
  ASSERT_EQ(cli_test::Run(dir, last).status, 0);
  std::map<std::string, std::string> probed = Probe(dir / "out.mkv");
  EXPECT_EQ(probed["nb_read_frames"], "5");
  EXPECT_EQ(probed["width"] + "x" + probed["height"],
            Output("ffprobe -v error -show_entries stream=width,height -of csv=s=x:p=0 " +
                   Quote(dir / "last.png"))
                .substr(0, probed["width"].size() + probed["height"].size() + 1));
  EXPECT_NE(probed["width"], "32");
}

// Mistakes on the command line: one line each, before anything is rendered.
struct Mistake {
  const char* name;
  std::vector<std::string> args;  // after INPUT
  const char* message;
};
void PrintTo(const Mistake& row, std::ostream* os) { *os << row.name; }

const Mistake kMistakes[] = {
    {"UnknownEncoder",
     {"out.mp4", "--codec", "nosuch"},
     "solvane: --codec: this FFmpeg has no video encoder 'nosuch' (see 'ffmpeg -encoders')\n"},
    {"EncoderTheContainerRefuses",
     {"out.webm", "--codec", "libx264"},
     "solvane: --codec: webm files do not take h264 video ('libx264')\n"},
    {"CrfAboveTheScale",
     {"out.mp4", "--compression", "52"},
     "solvane: --compression: libx264 takes a CRF of 0 to 51 (lower is better), not 52\n"},
    {"QscaleBelowTheScale",
     {"out.mov", "--compression", "0"},
     "solvane: --compression: prores_ks takes a qscale of 1 to 64 (lower is better), not 0\n"},
    {"LosslessHasNoLevels",
     {"out.mkv", "--compression", "3"},
     "solvane: --compression: ffv1 video ('DIR/out.mkv') is lossless and has no quality levels\n"},
    {"CodecForAnImage",
     {"out.png", "--codec", "libx264"},
     "solvane: --codec: 'DIR/out.png' is no video file (.mp4, .mov, .mkv or .webm)\n"},
    {"VideoWithAFrameNumber",
     {"out.####.mp4", "--frames", "0-3"},
     "solvane: OUTPUT 'DIR/out.####.mp4' is a video, which holds every frame: name it without "
     "a frame number (write %# or %% for a '#' or '%' that is part of the name)\n"},
};

class VideoMistakes : public testing::TestWithParam<Mistake> {};

TEST_P(VideoMistakes, AreOneLineUsageErrors) {
  const Mistake& row = GetParam();
  ScratchDir dir;
  WriteInputSequence(dir, 16, 16, 1);
  std::vector<std::string> args = {"render", dir / "in.0000.png", dir / row.args.front()};
  args.insert(args.end(), row.args.begin() + 1, row.args.end());
  const cli_test::Result result = cli_test::Run(dir, args);
  std::string message = row.message;
  if (const std::size_t at = message.find("DIR"); at != std::string::npos) {
    message.replace(at, 3, dir.path().string());
  }
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, message);
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"in.0000.png"});
}

INSTANTIATE_TEST_SUITE_P(CommandLines, VideoMistakes, testing::ValuesIn(kMistakes),
                         [](const auto& info) { return std::string(info.param.name); });

// A source's audio into each container: copied where the container takes
// its codec, else re-encoded to the container's own with a note, the sound
// kept whole and in time.
struct Carried {
  const char* name;
  const char* encoder;  // ffmpeg's, for the source's audio
  const char* output;
  const char* codec;  // of the output's audio stream
  bool noted;         // re-encoded, with a note
};
void PrintTo(const Carried& row, std::ostream* os) { *os << row.name; }

const Carried kCarried[] = {
    {"AacIntoMp4", "aac", "out.mp4", "aac", false},
    {"AacIntoMov", "aac", "out.mov", "aac", false},
    {"AacIntoWebm", "aac", "out.webm", "opus", true},
    {"AacIntoMkv", "aac", "out.mkv", "aac", false},
    {"OpusIntoMp4", "libopus", "out.mp4", "opus", false},
    {"OpusIntoMov", "libopus", "out.mov", "aac", true},
    {"OpusIntoWebm", "libopus", "out.webm", "opus", false},
    {"OpusIntoMkv", "libopus", "out.mkv", "opus", false},
    {"FlacIntoMp4", "flac", "out.mp4", "aac", true},
    {"FlacIntoMov", "flac", "out.mov", "aac", true},
    {"FlacIntoWebm", "flac", "out.webm", "opus", true},
    {"FlacIntoMkv", "flac", "out.mkv", "flac", false},
    {"PcmIntoMp4", "pcm_s16le", "out.mp4", "aac", true},
    {"PcmIntoMov", "pcm_s16le", "out.mov", "pcm_s16le", false},
    {"PcmIntoWebm", "pcm_s16le", "out.webm", "opus", true},
    {"PcmIntoMkv", "pcm_s16le", "out.mkv", "pcm_s16le", false},
    {"Mp3IntoMp4", "libmp3lame", "out.mp4", "mp3", false},
    {"Mp3IntoMov", "libmp3lame", "out.mov", "mp3", false},
    {"Mp3IntoWebm", "libmp3lame", "out.webm", "opus", true},
    {"Mp3IntoMkv", "libmp3lame", "out.mkv", "mp3", false},
};

class CarriedAudio : public testing::TestWithParam<Carried> {
 protected:
  void SetUp() override {
    if (!HaveFFmpeg()) GTEST_SKIP() << "no ffmpeg to make and decode the videos";
  }
};

// The loudness (RMS of 16-bit samples) and length in seconds of a file's
// first audio stream, as ffmpeg decodes it.
std::pair<double, double> Loudness(const std::string& path) {
  const std::string samples =
      Output("ffmpeg -v error -i " + Quote(path) + " -map 0:a:0 -ac 1 -ar 48000 -f s16le -");
  double squares = 0;
  const std::size_t count = samples.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    std::int16_t s = 0;
    std::memcpy(&s, samples.data() + 2 * i, 2);
    squares += static_cast<double>(s) * s;
  }
  return {std::sqrt(squares / std::max<std::size_t>(count, 1)), count / 48000.0};
}

TEST_P(CarriedAudio, KeepsTheSoundInTheContainersCodec) {
  const Carried& row = GetParam();
  ScratchDir dir;
  // A fifth of a second of a tone under a quarter second of picture: the
  // sound ends within the video.
  const std::string input = dir / "clip.mkv";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=32x24:r=24 -f lavfi "
                         "-i sine=f=440:d=0.2 -frames:v 6 -c:v ffv1 -ac 2 -c:a " +
                         std::string(row.encoder) + " " + Quote(input))
                            .c_str()),
            0);
  const cli_test::Result result = cli_test::Run(dir, {"render", input, dir / row.output});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err.find("re-encoded as") != std::string::npos, row.noted) << result.err;
  EXPECT_EQ(Output("ffprobe -v error -select_streams a -show_entries stream=codec_name -of "
                   "csv=p=0 " +
                   Quote(dir / row.output)),
            std::string(row.codec) + "\n");
  const auto [source, sourceLength] = Loudness(input);
  const auto [carried, length] = Loudness(dir / row.output);
  EXPECT_GT(carried, 0.8 * source);
  EXPECT_LT(carried, 1.2 * source);
  EXPECT_NEAR(length, sourceLength, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Containers, CarriedAudio, testing::ValuesIn(kCarried),
                         [](const auto& info) { return std::string(info.param.name); });

// What the encoder, the container or the folder will refuse is said before
// the first frame renders: with --progress, the error is the only line.
struct Refused {
  const char* name;
  int width, height;
  const char* output;  // in the scratch folder, or absolute
  std::vector<std::string> options;
  int status;
  const char* message;  // found in the error
};
void PrintTo(const Refused& row, std::ostream* os) { *os << row.name; }

const Refused kRefused[] = {
    {"OddSizeIntoH264",
     33,
     24,
     "out.mp4",
     {},
     1,
     "libx264 encodes yuv420p, of even sizes only, not 33x24: give the render an even size"},
    {"OddHeightIntoH264InMov",
     32,
     25,
     "out.mov",
     {"--codec", "libx264"},
     1,
     "libx264 encodes yuv420p, of even sizes only, not 32x25"},
    {"TooFewRowsForFfvOnesSlices", 1, 9, "out.mkv", {}, 1, "cannot open the ffv1 encoder"},
    {"HevcCrfAboveItsScale",
     32,
     24,
     "out.mp4",
     {"--codec", "libx265", "--compression", "52"},
     2,
     "--compression: libx265 takes a CRF of 0 to 51 (lower is better), not 52"},
    // sysfs takes no new files, whoever asks.
    {"FolderTakesNoFiles",
     32,
     24,
     "/sys/solvane-out.mp4",
     {},
     1,
     "cannot write '/sys/solvane-out.mp4'"},
};

class RefusedVideo : public testing::TestWithParam<Refused> {};

TEST_P(RefusedVideo, BeforeTheFirstFrame) {
  const Refused& row = GetParam();
  ScratchDir dir;
  WriteInputSequence(dir, row.width, row.height, 3);
  const std::string output = row.output[0] == '/' ? row.output : dir / row.output;
  std::vector<std::string> options = row.options;
  options.push_back("--progress");
  const cli_test::Result result = Render(dir, output, 3, options);
  EXPECT_EQ(result.status, row.status) << result.err;
  EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"in.0000.png", "in.0001.png", "in.0002.png"}));
}

INSTANTIATE_TEST_SUITE_P(Encoders, RefusedVideo, testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
