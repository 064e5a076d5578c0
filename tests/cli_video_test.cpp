// Video outputs: frames rendered into .mkv, .mp4, .mov and .webm files,
// decoded again with Debian's ffmpeg and compared with the same frames
// rendered as PNG; the command line's checks of --codec and --compression.
#include <cmath>
#include <cstdio>
#include <map>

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

}  // namespace
