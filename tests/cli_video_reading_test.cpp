// Videos read as the command reads them: clips made here with ffmpeg, read
// through the decoder process into layers and compared with what ffmpeg
// itself decodes (exactly for lossless RGBA, within a PSNR for the others),
// then rendered by the real command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "command_error.h"
#include "rows.h"
#include "video/video_layers.h"

namespace {

using cli_test::Quote;
using cli_test::ScratchDir;

constexpr int kFrames = 6;
constexpr int kWidth = 64, kHeight = 48;
// A smooth moving picture, made alike each time, its alpha a ramp from 0 at
// the left to 252 at the right.
constexpr const char* kSource =
    "nullsrc=s=64x48:r=24,format=rgba,geq=r='128+100*sin(X/10+T*3)':g='128+100*cos(Y/8+T*2)':"
    "b='128+60*sin((X+Y)/12)':a='4*X'";

void Ffmpeg(const std::string& arguments) {
  const std::string command = "ffmpeg -nostdin -v error -y " + arguments;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string MakeClip(const ScratchDir& dir, const std::string& name, const std::string& codec) {
  const std::string path = dir / name;
  Ffmpeg("-f lavfi -i " + Quote(kSource) + " -frames:v " + std::to_string(kFrames) + " " + codec +
         " " + Quote(path));
  return path;
}

// ffmpeg's own decoding, as RGBA samples of 8 or 16 bits.
template <typename Sample>
std::vector<Sample> FfmpegFrames(const ScratchDir& dir, const std::string& clip,
                                 const std::string& decoder, const std::string& filter = "") {
  const std::string raw = dir / "ffmpeg.raw";
  Ffmpeg(decoder + " -i " + Quote(clip) + " " + filter + " -f rawvideo -pix_fmt " +
         (sizeof(Sample) == 1 ? "rgba " : "rgba64le ") + Quote(raw));
  const std::string bytes = cli_test::Slurp(raw);
  std::vector<Sample> samples(bytes.size() / sizeof(Sample));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(Sample));
  return samples;
}

// A layer's samples as RGBA in the file's scale.
template <typename Pixel, typename Sample>
std::vector<double> LayerSamples(const cli::Layer& layer) {
  std::vector<double> samples;
  const double scale = sizeof(Sample) == 1 ? 1.0 : 65535.0 / 32768.0;
  for (A_long y = 0; y < layer.world->height(); ++y) {
    const Pixel* row = sim::RowOf<Pixel>(*layer.world->get(), y);
    for (A_long x = 0; x < layer.world->width(); ++x) {
      for (const auto channel : {row[x].red, row[x].green, row[x].blue, row[x].alpha}) {
        samples.push_back(channel * scale);
      }
    }
  }
  return samples;
}

template <typename Sample>
double PsnrOf(const std::vector<double>& ours, const std::vector<Sample>& theirs, std::size_t at,
              double peak) {
  double squares = 0.0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const double difference = ours[i] - theirs[at + i];
    squares += difference * difference;
  }
  return squares == 0.0 ? INFINITY : 10.0 * std::log10(peak * peak * ours.size() / squares);
}

struct Clip {
  const char* name;
  const char* file;
  const char* codec;    // ffmpeg's options to make it
  const char* decoder;  // ffmpeg's options to decode it as the reader does
  cli::SampleType samples;
  bool alpha;
  double minimumPsnr;  // infinite: exact
};

void PrintTo(const Clip& clip, std::ostream* out) { *out << clip.name; }

const Clip kClips[] = {
    {"H264", "clip.mp4", "-c:v libx264 -pix_fmt yuv420p", "", cli::SampleType::k8, false, 35.0},
    {"ProRes10Bit", "clip.mov", "-c:v prores_ks -pix_fmt yuv422p10le", "", cli::SampleType::k16,
     false, 40.0},
    {"ProRes4444Alpha", "clip.mov", "-c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le", "",
     cli::SampleType::k16, true, 40.0},
    {"Ffv1Rgba", "clip.mkv", "-c:v ffv1 -pix_fmt rgba", "", cli::SampleType::k8, true, INFINITY},
    {"Ffv1Yuva", "clip.mkv", "-c:v ffv1 -pix_fmt yuva420p", "", cli::SampleType::k8, true, 38.0},
    {"Vp9Alpha", "clip.webm", "-c:v libvpx-vp9 -pix_fmt yuva420p -b:v 2M", "-c:v libvpx-vp9",
     cli::SampleType::k8, true, 30.0},
};

class VideoClip : public testing::TestWithParam<Clip> {};

// Every frame, read in order and then out of order (the preview's seeks),
// against ffmpeg's; the alpha ramp kept where the codec carries alpha.
TEST_P(VideoClip, ReadsTheFramesFfmpegDecodes) {
  const Clip& clip = GetParam();
  ScratchDir dir;
  const std::string path = MakeClip(dir, clip.file, clip.codec);
  cli::VideoLayers video(path, 0);
  const cli::VideoFormat& format = video.Format();
  EXPECT_EQ(format.width, kWidth);
  EXPECT_EQ(format.height, kHeight);
  EXPECT_EQ(format.frameCount, kFrames);
  EXPECT_EQ(format.sampleType, clip.samples);
  EXPECT_EQ(format.hasAlpha, clip.alpha);
  const std::size_t frameSamples = std::size_t{kWidth} * kHeight * 4;
  const auto Check = [&](const auto& theirs, auto pixel, double peak) {
    using Pixel = typename decltype(pixel)::type;
    using Sample = typename std::decay_t<decltype(theirs)>::value_type;
    ASSERT_EQ(theirs.size(), frameSamples * kFrames);
    for (const int frame : {0, 1, 2, 3, 4, 5, 4, 1, 5, 0}) {
      const cli::Layer layer = video.Read(frame, std::nullopt, 1);
      ASSERT_TRUE(layer.time);
      // At the stream's time base, milliseconds in Matroska.
      EXPECT_NEAR(static_cast<double>(layer.time->time) / layer.time->timeScale, frame / 24.0,
                  1.0 / layer.time->timeScale);
      const std::vector<double> ours = LayerSamples<Pixel, Sample>(layer);
      EXPECT_GE(PsnrOf(ours, theirs, frame * frameSamples, peak), clip.minimumPsnr)
          << "frame " << frame;
      // Alpha at the left and right edges of the middle row.
      const std::size_t row = frameSamples / 2;
      EXPECT_NEAR(ours[row + 3] / peak, clip.alpha ? 0.0 : 1.0, 0.03) << "frame " << frame;
      EXPECT_NEAR(ours[row + (kWidth - 1) * 4 + 3] / peak, clip.alpha ? 252 / 255.0 : 1.0, 0.03)
          << "frame " << frame;
    }
  };
  if (clip.samples == cli::SampleType::k8) {
    Check(FfmpegFrames<std::uint8_t>(dir, path, clip.decoder), std::type_identity<PF_Pixel>{},
          255.0);
  } else {
    Check(FfmpegFrames<std::uint16_t>(dir, path, clip.decoder), std::type_identity<PF_Pixel16>{},
          65535.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, VideoClip, testing::ValuesIn(kClips),
                         [](const auto& info) { return std::string(info.param.name); });

// `bytes` of a file written over it at the first `box` (an MP4 box or a
// Matroska element) plus `offset`.
void Patch(const std::string& path, const std::string& box, std::size_t offset,
           const std::string& bytes) {
  std::string file = cli_test::Slurp(path);
  const std::size_t at = file.find(box);
  ASSERT_NE(at, std::string::npos) << box;
  file.replace(at + offset, bytes.size(), bytes);
  std::ofstream(path, std::ios::binary) << file;
}

// An MP4 track's display matrix, its a, b, c, d of 16.16 in whole numbers:
// the nine values after the track header's first 40 bytes.
void SetDisplayMatrix(const std::string& path, int a, int b, int c, int d) {
  std::string bytes;
  for (const std::int32_t value : {a << 16, b << 16, 0, c << 16, d << 16, 0, 0, 0, 1 << 30}) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      bytes.push_back(static_cast<char>(static_cast<std::uint32_t>(value) >> shift));
    }
  }
  Patch(path, "tkhd", 44, bytes);
}

struct Picture {
  const char* name;
  const char* file;
  const char* codec;
  int matrix[4];        // a, b, c, d; all 0 for none
  const char* decoder;  // ffmpeg's options to show it as it should be shown
  const char* filter;
  int width, height;  // upright
};

void PrintTo(const Picture& picture, std::ostream* out) { *out << picture.name; }

// Lossless 4:4:4 H.264 tagged with the "left" chroma siting of 4:2:0, so
// that siting chroma where it is not subsampled shows; the rotations as
// ffmpeg turns them itself, the mirrors (which this ffmpeg leaves) by its
// filters.
constexpr const char* kLossless444 =
    "-c:v libx264 -qp 0 -pix_fmt yuv444p -chroma_sample_location left";
const Picture kPictures[] = {
    {"H264444", "clip.mp4", kLossless444, {0, 0, 0, 0}, "", "", 64, 48},
    {"Hevc444",
     "clip.mkv",
     "-c:v libx265 -x265-params lossless=1:log-level=error -pix_fmt yuv444p",
     {0, 0, 0, 0},
     "",
     "",
     64,
     48},
    {"QuarterTurnClockwise", "clip.mp4", kLossless444, {0, 1, -1, 0}, "", "", 48, 64},
    {"HalfTurn", "clip.mp4", kLossless444, {-1, 0, 0, -1}, "", "", 64, 48},
    {"QuarterTurnAnticlockwise", "clip.mp4", kLossless444, {0, -1, 1, 0}, "", "", 48, 64},
    {"MirroredLeftToRight",
     "clip.mp4",
     kLossless444,
     {-1, 0, 0, 1},
     "-noautorotate",
     "-vf hflip",
     64,
     48},
    {"MirroredTopToBottom",
     "clip.mp4",
     kLossless444,
     {1, 0, 0, -1},
     "-noautorotate",
     "-vf vflip",
     64,
     48},
    {"Transposed",
     "clip.mp4",
     kLossless444,
     {0, 1, 1, 0},
     "-noautorotate",
     "-vf transpose=cclock_flip",
     48,
     64},
    {"Transversed",
     "clip.mp4",
     kLossless444,
     {0, -1, -1, 0},
     "-noautorotate",
     "-vf transpose=clock_flip",
     48,
     64},
};

class VideoPicture : public testing::TestWithParam<Picture> {};

// Each frame upright and in its colours within 2/255 of ffmpeg's own decode.
TEST_P(VideoPicture, IsThePictureFfmpegShows) {
  const Picture& picture = GetParam();
  ScratchDir dir;
  const std::string path = MakeClip(dir, picture.file, picture.codec);
  const int* m = picture.matrix;
  if (m[0] || m[1] || m[2] || m[3]) SetDisplayMatrix(path, m[0], m[1], m[2], m[3]);
  const std::vector<std::uint8_t> theirs =
      FfmpegFrames<std::uint8_t>(dir, path, picture.decoder, picture.filter);
  const std::size_t frameSamples = std::size_t{kWidth} * kHeight * 4;
  ASSERT_EQ(theirs.size(), frameSamples * kFrames);
  cli::VideoLayers video(path, 0);
  for (const int frame : {0, 3, 5}) {
    const cli::Layer layer = video.Read(frame, std::nullopt, 1);
    EXPECT_EQ(layer.world->width(), picture.width);
    EXPECT_EQ(layer.world->height(), picture.height);
    const std::vector<double> ours = LayerSamples<PF_Pixel, std::uint8_t>(layer);
    ASSERT_EQ(ours.size(), frameSamples);
    double most = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      most = std::max(most, std::abs(ours[i] - theirs[frame * frameSamples + i]));
    }
    EXPECT_LE(most, 2.0) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, VideoPicture, testing::ValuesIn(kPictures),
                         [](const auto& info) { return std::string(info.param.name); });

// A portrait phone clip renders portrait, into a file that is upright
// itself: its frames are turned, so no player or editor turns them again.
TEST(VideoRender, ARotatedClipIsWrittenUpright) {
  ScratchDir dir;
  const std::string input = MakeClip(dir, "phone.mp4", "-c:v libx264");
  SetDisplayMatrix(input, 0, 1, -1, 0);
  const std::string output = dir / "out.mp4";
  const cli_test::Result result = cli_test::Run(dir, {"render", input, output});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string streams = dir / "streams.txt";
  const std::string probe = "ffprobe -v error -show_entries stream=width,height:stream_side_data " +
                            std::string("-of csv=p=0 ") + Quote(output) + " >" + Quote(streams);
  ASSERT_EQ(std::system(probe.c_str()), 0);
  EXPECT_EQ(cli_test::Slurp(streams), "48,64\n");
}

// A clip rewritten in place while it is open is read no further: its
// decoder would decode neither the old file nor the new one. Replaced or
// removed, the decoder reads on in the file it opened.
struct ClipChange {
  const char* name;
  void (*change)(const std::string& path, const std::string& other);
  bool readsOn;
};

class VideoClipChanged : public testing::TestWithParam<ClipChange> {};

TEST_P(VideoClipChanged, IsReadOnOnlyInTheFileOpened) {
  const ClipChange& row = GetParam();
  ScratchDir dir;
  const std::string path = MakeClip(dir, "clip.mkv", "-c:v ffv1");
  const std::string other = MakeClip(dir, "other.mkv", "-c:v ffv1 -g 1");
  const std::string whole = dir / "whole.mkv";
  std::filesystem::copy_file(path, whole);
  cli::VideoLayers video(path, 0);
  EXPECT_EQ(video.Read(0, std::nullopt, 1).fullWidth, 64);
  row.change(path, other);
  try {
    const cli::Layer layer = video.Read(1, std::nullopt, 1);
    EXPECT_TRUE(row.readsOn) << "read on";
    cli::VideoLayers original(whole, 0);
    const cli::Layer expected = original.Read(1, std::nullopt, 1);
    EXPECT_TRUE(std::ranges::equal(layer.world->Bytes(), expected.world->Bytes()));
  } catch (const cli::CommandError& error) {
    EXPECT_FALSE(row.readsOn) << error.what();
    EXPECT_EQ(error.what(),
              "cannot read '" + path + "': it changed on disk while its frames were read");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, VideoClipChanged,
    testing::Values(ClipChange{"RewrittenInPlace",
                               [](const std::string& path, const std::string& other) {
                                 std::ofstream(path, std::ios::binary | std::ios::trunc)
                                     << cli_test::Slurp(other);
                               },
                               false},
                    ClipChange{"ReplacedByRename",
                               [](const std::string& path, const std::string& other) {
                                 std::filesystem::rename(other, path);
                               },
                               true},
                    ClipChange{"Removed",
                               [](const std::string& path, const std::string&) {
                                 std::filesystem::remove(path);
                               },
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// What a writer copies: the audio streams' parameters, then their packets
// in the file's order until none are left, the video untouched by them.
TEST(VideoAudio, StreamsAndPacketsComeForCopying) {
  ScratchDir dir;
  const std::string path = dir / "clip.mkv";
  Ffmpeg("-f lavfi -i " + Quote(kSource) + " -f lavfi -i sine=r=48000:d=0.2 -f lavfi -i " +
         "sine=r=22050:f=880:d=0.2 -map 0:v -map 1:a -map 2:a -frames:v " +
         std::to_string(kFrames) + " -c:v ffv1 -c:a flac " + Quote(path));
  cli::IsolatedVideo video;
  ASSERT_TRUE(video.Open(path, 0)) << video.Error();
  const std::vector<cli::CodecParameters>& audio = video.AudioStreams();
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_EQ(audio[0].sampleRate, 48000);
  EXPECT_EQ(audio[1].sampleRate, 22050);
  EXPECT_EQ(audio[0].channels, 1);
  EXPECT_FALSE(audio[0].extradata.empty());  // FLAC's stream info
  std::vector<std::int64_t> samples(2, 0);
  std::vector<cli::MediaPacket> packets;
  cli::VideoFrame frame;
  for (int reads = 0;; ++reads) {
    ASSERT_LT(reads, 1000);
    ASSERT_TRUE(video.ReadAudioPackets(4096, packets)) << video.Error();
    if (packets.empty()) break;
    for (const cli::MediaPacket& packet : packets) {
      ASSERT_GE(packet.stream, 0);
      samples[static_cast<std::size_t>(packet.stream)] += packet.duration;
      EXPECT_FALSE(packet.data.empty());
    }
    ASSERT_TRUE(video.ReadFrame(reads % kFrames, frame)) << video.Error();
  }
  // A fifth of a second of each, in its stream's time base.
  for (std::size_t s = 0; s < 2; ++s) {
    EXPECT_NEAR(static_cast<double>(samples[s]) * audio[s].timeBase.num / audio[s].timeBase.den,
                0.2, 0.01)
        << "stream " << s;
  }
}

TEST(VideoRender, RendersEveryFrameNumberedFromZero) {
  ScratchDir dir;
  MakeClip(dir, "clip.mp4", "-c:v libx264");
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "clip.mp4", dir / "out.#.png"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(dir.Files(),
            (std::vector<std::string>{"clip.mp4", "out.0.png", "out.1.png", "out.2.png",
                                      "out.3.png", "out.4.png", "out.5.png"}));
}

// The source's audio, read in the decoder, copied beside the frames, and its
// rate kept (30, not the default 24 of frames into a video).
TEST(VideoRender, AVideoIntoAVideoKeepsItsAudioAndRate) {
  ScratchDir dir;
  const std::string input = dir / "clip.mp4", output = dir / "out.mkv";
  Ffmpeg("-f lavfi -i " + Quote(kSource) + " -f lavfi -i sine=d=0.25 -frames:v " +
         std::to_string(kFrames) + " -r 30 -c:v libx264 -c:a aac " + Quote(input));
  const cli_test::Result result = cli_test::Run(dir, {"render", input, output});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string streams = dir / "streams.txt";
  const std::string probe =
      "ffprobe -v error -show_entries stream=codec_type,codec_name,r_frame_rate -of csv=p=0 " +
      Quote(output) + " >" + Quote(streams);
  ASSERT_EQ(std::system(probe.c_str()), 0);
  EXPECT_EQ(cli_test::Slurp(streams), "ffv1,video,30/1\naac,audio,0/0\n");
}

// A part of the clip takes the audio from its first frame on, timed from
// there: 6 frames of 24 per second are a quarter of a second of the half
// second of sound.
TEST(VideoRender, APartOfAVideoTakesItsOwnPartOfTheAudio) {
  ScratchDir dir;
  const std::string input = dir / "clip.mp4", output = dir / "part.mkv";
  Ffmpeg("-f lavfi -i " + Quote(kSource) + " -f lavfi -i sine=d=0.5 -t 0.5 -c:v libx264 -c:a aac " +
         Quote(input));
  const cli_test::Result result = cli_test::Run(dir, {"render", input, output, "--frames", "6-11"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string times = dir / "times.txt";
  const std::string probe = "ffprobe -v error -select_streams a -show_entries packet=pts_time " +
                            std::string("-of csv=p=0 ") + Quote(output) + " >" + Quote(times);
  ASSERT_EQ(std::system(probe.c_str()), 0);
  std::istringstream lines(cli_test::Slurp(times));
  std::vector<double> packets;
  for (std::string line; std::getline(lines, line);) packets.push_back(std::stod(line));
  ASSERT_GE(packets.size(), 8u);
  EXPECT_LT(packets.front(), 0.03);  // the first packet that starts after frame 6
  EXPECT_LT(packets.back(), 0.25);
  EXPECT_GT(packets.back(), 0.2);
}

TEST(VideoRender, FramesPicksExactlyThose) {
  ScratchDir dir;
  MakeClip(dir, "clip.mkv", "-c:v ffv1");
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "clip.mkv", dir / "out.#.png", "--frames", "2-3"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"clip.mkv", "out.2.png", "out.3.png"}));
}

TEST(VideoRender, DeepSourcesRenderAtSixteenBits) {
  ScratchDir dir;
  MakeClip(dir, "clip.mov", "-c:v prores_ks -pix_fmt yuv422p10le");
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "clip.mov", dir / "out.#.png", "--frames", "1"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(cli_test::ReadFile(dir / "out.1.png").header.format, OIIO::TypeDesc::UINT16);
}

struct BadVideo {
  const char* name;
  const char* file;
  // Makes the file from a clip of six FFV1 frames.
  void (*make)(const ScratchDir& dir, const std::string& path);
  std::vector<std::string> options;
  int status;
  const char* message;  // after "solvane: ", the file's path standing for @
};

void PrintTo(const BadVideo& bad, std::ostream* out) { *out << bad.name; }

void AudioOnly(const ScratchDir&, const std::string& path) {
  Ffmpeg("-f lavfi -i sine=d=0.2 -c:a flac " + Quote(path));
}

// An AVI whose codec tag FFmpeg does not know.
void UnknownCodec(const ScratchDir& dir, const std::string& path) {
  std::string bytes = cli_test::Slurp(MakeClip(dir, "known.avi", "-c:v ffv1"));
  std::filesystem::remove(dir / "known.avi");
  for (std::size_t at = bytes.find("FFV1"); at != std::string::npos; at = bytes.find("FFV1", at)) {
    bytes.replace(at, 4, "ZQZQ");
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

// A clip of PNG frames whose fourth has lost its signature: the one frame
// that cannot be decoded, in the middle of the video.
void DamagedFrame(const ScratchDir& dir, const std::string& path) {
  std::string bytes = cli_test::Slurp(MakeClip(dir, "whole.mov", "-c:v png"));
  std::filesystem::remove(dir / "whole.mov");
  std::size_t at = std::string::npos;
  for (int frame = 0; frame < 4; ++frame) at = bytes.find("\x89PNG", at + 1);
  bytes.replace(at, 4, "ZQZQ");
  std::ofstream(path, std::ios::binary) << bytes;
}

void Plain(const ScratchDir& dir, const std::string& path) {
  std::filesystem::rename(MakeClip(dir, "plain.mkv", "-c:v ffv1"), path);
}

const BadVideo kBadVideos[] = {
    {"DamagedFrame",
     "damaged.mov",
     &DamagedFrame,
     {},
     1,
     "cannot read '@': frame 3 could not be decoded"},
    {"NoVideoStream", "sound.mkv", &AudioOnly, {}, 1, "cannot read '@': it holds no video stream"},
    {"UnknownCodec",
     "odd.avi",
     &UnknownCodec,
     {},
     1,
     "cannot read '@': its video codec tagged 'ZQZQ' is not one this FFmpeg decodes"},
    {"NoSuchStream",
     "clip.mkv",
     &Plain,
     {"--stream", "1"},
     1,
     "cannot read '@': it has no video stream 1: its 1 video stream is numbered from 0"},
    {"FramesBeyondTheClip",
     "clip.mkv",
     &Plain,
     {"--frames", "4-6"},
     2,
     "--frames 4-6: '@' has frames 0-5"},
};

class BadVideoInput : public testing::TestWithParam<BadVideo> {};

TEST_P(BadVideoInput, FailsInOneLineNamingTheFile) {
  const BadVideo& bad = GetParam();
  ScratchDir dir;
  const std::string path = dir / bad.file;
  bad.make(dir, path);
  std::vector<std::string> args{"render", path, dir / "out.#.png"};
  args.insert(args.end(), bad.options.begin(), bad.options.end());
  const cli_test::Result result = cli_test::Run(dir, args);
  EXPECT_EQ(result.status, bad.status);
  const std::string expected =
      std::regex_replace(std::string("solvane: ") + bad.message + "\n", std::regex("@"), path);
  EXPECT_TRUE(std::regex_match(result.err, std::regex(expected))) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadVideoInput, testing::ValuesIn(kBadVideos),
                         [](const auto& info) { return std::string(info.param.name); });

// What a program prints on stdout.
std::string Output(const ScratchDir& dir, const std::string& command) {
  const std::string out = dir / "output.txt";
  EXPECT_EQ(std::system((command + " >" + Quote(out)).c_str()), 0) << command;
  return cli_test::Slurp(out);
}

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> numbers;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) numbers.push_back(std::stod(line));
  }
  return numbers;
}

// The presentation times of a file's video (or audio) packets, in order.
std::vector<double> PacketTimes(const ScratchDir& dir, const std::string& path,
                                const char* stream = "v") {
  std::vector<double> times =
      Numbers(Output(dir, std::string("ffprobe -v error -select_streams ") + stream +
                              " -show_entries packet=pts_time -of csv=p=0 " + Quote(path)));
  std::sort(times.begin(), times.end());
  return times;
}

// How a clip is made to end otherwise than at its last frame.
enum class Ending {
  kAudioRunsOn,   // a second of video (24 frames) and 1.3 s of sound, as encoders leave them
  kCut,           // its last third cut off
  kStatedLonger,  // its Matroska duration tag doubled: 0.5 s stated of 0.25
  kAsMade,        // six frames as ffmpeg writes them
};

struct VideoEnd {
  const char* name;
  const char* file;
  const char* codec;  // ffmpeg's options
  Ending ending;
  const char* output;  // into the scratch directory
  int frames;          // the output's
  const char* note;    // the note said, after "solvane: note: '@' ", or none
};

void PrintTo(const VideoEnd& end, std::ostream* out) { *out << end.name; }

void Make(const ScratchDir& dir, const VideoEnd& end) {
  const std::string path = dir / end.file;
  if (end.ending == Ending::kAudioRunsOn) {
    Ffmpeg("-f lavfi -i " + Quote(std::string(kSource) + ",trim=duration=1") +
           " -f lavfi -i sine=d=1.3 " + end.codec + " " + Quote(path));
    return;
  }
  MakeClip(dir, end.file, end.codec);
  if (end.ending == Ending::kStatedLonger) Patch(path, "00:00:00.25", 0, "00:00:00.50");
  if (end.ending == Ending::kCut) {
    const std::string whole = cli_test::Slurp(path);
    std::ofstream(path, std::ios::binary) << whole.substr(0, whole.size() * 2 / 3);
  }
}

constexpr const char* kMadeUpTiming =
    "gives its frames timestamps that repeat or run backwards: they are taken in the order they "
    "decode, at 24 frames per second";

const VideoEnd kVideoEnds[] = {
    {"AudioPastTheVideoWebm", "clip.webm", "-c:v libvpx-vp9 -c:a libopus", Ending::kAudioRunsOn,
     "out.webm", 24, nullptr},
    {"AudioPastTheVideoMkv", "clip.mkv", "-c:v ffv1 -c:a flac", Ending::kAudioRunsOn, "out.mkv", 24,
     nullptr},
    {"AudioPastTheVideoMp4", "clip.mp4", "-c:v libx264 -c:a aac", Ending::kAudioRunsOn, "out.mp4",
     24, nullptr},
    {"StatedDurationPastTheData", "clip.mkv", "-c:v ffv1", Ending::kStatedLonger, "out.mkv", 6,
     "holds 6 frames of video \\(0.25 s\\), less than the 0.5 s it states: its video ends "
     "with frame 5, and the file may be cut short"},
    {"TruncatedMkv", "cut.mkv", "-c:v ffv1", Ending::kCut, "out.mkv", 3,
     "holds 3 frames of video \\(0.125 s\\), less than the 0.25 s it states: its video ends "
     "with frame 2, and the file may be cut short"},
    {"TruncatedMp4", "cut.mp4", "-c:v libx264 -g 1 -movflags +faststart", Ending::kCut, "out.#.png",
     2, "is cut short: its video ends with frame 1, the last whole one, and what followed is lost"},
    {"TruncatedAvi", "cut.avi", "-c:v ffv1", Ending::kCut, "out.#.png", 3,
     "is cut short: its video ends with frame 2, the last whole one, and what followed is lost"},
    {"RepeatedTimestamps", "twice.mkv", "-c:v ffv1 -bsf:v 'setts=ts=trunc(N/2)*42'",
     Ending::kAsMade, "out.mkv", 6, kMadeUpTiming},
    {"ZeroTimestamps", "zero.mkv", "-c:v ffv1 -bsf:v setts=ts=0:duration=0", Ending::kAsMade,
     "out.#.png", 6, kMadeUpTiming},
    // A microsecond apart: Matroska's milliseconds cannot tell them apart.
    {"MillionFramesASecondIntoMkv", "fast.mp4", "-r 1000000 -c:v libx264", Ending::kAsMade,
     "out.mkv", 6, nullptr},
    {"MillionFramesASecondIntoWebm", "fast.mp4", "-r 1000000 -c:v libx264", Ending::kAsMade,
     "out.webm", 6, nullptr},
};

class VideoEndInput : public testing::TestWithParam<VideoEnd> {};

// The video ends at its last whole frame, whatever runs on or is missing
// after it: every frame renders, the output is written and reads back with
// as many frames, each after the one before.
TEST_P(VideoEndInput, RendersEveryFrameThereIsAndWritesTheOutput) {
  const VideoEnd& end = GetParam();
  ScratchDir dir;
  const std::string input = dir / end.file, output = dir / end.output;
  Make(dir, end);
  const cli_test::Result result = cli_test::Run(dir, {"render", input, output});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string said = end.note ? "solvane: note: '@' " + std::string(end.note) + "\n" : "";
  EXPECT_TRUE(
      std::regex_search(result.err, std::regex(std::regex_replace(said, std::regex("@"), input))))
      << result.err;
  if (!end.note) {
    EXPECT_EQ(result.err.find("'" + input + "'"), std::string::npos) << result.err;
  }
  if (output.find('#') != std::string::npos) {
    EXPECT_EQ(dir.Files().size(), static_cast<std::size_t>(end.frames) + 1);
    return;
  }
  const std::vector<double> times = PacketTimes(dir, output);
  EXPECT_EQ(times.size(), static_cast<std::size_t>(end.frames));
  EXPECT_EQ(std::adjacent_find(times.begin(), times.end()), times.end());
  EXPECT_EQ(Numbers(Output(dir,
                           "ffprobe -v error -count_frames -select_streams v -show_entries "
                           "stream=nb_read_frames -of csv=p=0 " +
                               Quote(output))),
            std::vector<double>{static_cast<double>(end.frames)});
}

INSTANTIATE_TEST_SUITE_P(Ends, VideoEndInput, testing::ValuesIn(kVideoEnds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Ten frames at 24 a second with a gap of ten frames after the fifth, and
// 0.8 s of sound: a variable rate, as phones record.
std::string MakeVariableRateClip(const ScratchDir& dir) {
  const std::string path = dir / "vfr.mp4";
  Ffmpeg(
      "-f lavfi -i " +
      Quote(std::string(kSource) + ",trim=end_frame=10,setpts='if(lt(N\\,5)\\,N\\,N+10)/24/TB'") +
      " -f lavfi -i sine=d=0.8 -fps_mode passthrough -c:v libx264 -c:a aac " + Quote(path));
  return path;
}

class VariableRate : public testing::TestWithParam<const char*> {};

// Each frame at its source's time, within a frame, in every container, and
// the audio beside them to the last frame.
TEST_P(VariableRate, KeepsEachFrameAtItsTime) {
  ScratchDir dir;
  const std::string input = MakeVariableRateClip(dir);
  const std::string output = dir / (std::string("out.") + GetParam());
  const cli_test::Result result = cli_test::Run(dir, {"render", input, output});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<double> source = PacketTimes(dir, input), written = PacketTimes(dir, output);
  ASSERT_EQ(written.size(), source.size());
  ASSERT_EQ(source.size(), 10u);
  for (std::size_t i = 0; i < source.size(); ++i) {
    EXPECT_NEAR(written[i], source[i], 1.0 / 24) << "frame " << i;
  }
  // WebM takes no AAC: there the audio is re-encoded as Opus, still in step.
  const std::vector<double> audio = PacketTimes(dir, output, "a");
  ASSERT_FALSE(audio.empty());
  EXPECT_GT(audio.back(), written.back() - 1.0 / 24);
}

INSTANTIATE_TEST_SUITE_P(Containers, VariableRate, testing::Values("mkv", "mp4", "mov", "webm"));

struct SaidVideo {
  const char* name;
  const char* file;
  void (*make)(const ScratchDir& dir, const std::string& path);
  const char* note;  // after "solvane: note: '@' ", or none: nothing said of the file
};

void PrintTo(const SaidVideo& video, std::ostream* out) { *out << video.name; }

// Two pictures of different sizes, one after the other in one stream.
void SizeChange(const ScratchDir& dir, const std::string& path) {
  const std::string first = dir / "first.h264", second = dir / "second.h264";
  Ffmpeg("-f lavfi -i " + Quote(kSource) + " -frames:v 3 -bf 0 -c:v libx264 " + Quote(first));
  Ffmpeg("-f lavfi -i " + Quote(kSource) + " -frames:v 3 -vf scale=32:24 -bf 0 -c:v libx264 " +
         Quote(second));
  std::ofstream(dir / "both.h264", std::ios::binary)
      << cli_test::Slurp(first) << cli_test::Slurp(second);
  // Timed at 24 frames a second of MPEG-TS's 90 kHz clock.
  Ffmpeg("-r 24 -i " + Quote(dir / "both.h264") + " -c copy -bsf:v setts=ts=N*3750 " + Quote(path));
}

const SaidVideo kSaidVideos[] = {
    {"Interlaced", "tv.mp4",
     [](const ScratchDir& dir, const std::string&) {
       MakeClip(dir, "tv.mp4", "-c:v libx264 -flags +ildct+ilme -x264opts tff=1");
     },
     "is interlaced: each frame is read as one picture of both its fields, not deinterlaced"},
    {"Subtitles", "film.mkv",
     [](const ScratchDir& dir, const std::string& path) {
       std::ofstream(dir / "words.srt") << "1\n00:00:00,000 --> 00:00:00,200\nHello\n";
       Ffmpeg("-f lavfi -i " + Quote(kSource) + " -i " + Quote(dir / "words.srt") +
              " -frames:v 6 -c:v ffv1 -c:s srt " + Quote(path));
     },
     "has 1 subtitle stream, which the render neither shows nor copies"},
    // The stream states the size it ends with.
    {"SizeChange", "sizes.ts", &SizeChange,
     "has frames of another size than its stream states (frame 0 is 64x48, the stream 32x24): "
     "such frames are scaled to the stream's size"},
    // Colour spaces outside FFmpeg's enumeration, as the fuzzer found them in
    // Matroska and MOV: taken as unstated.
    {"ColourSpaceOutOfRangeMkv", "odd.mkv",
     [](const ScratchDir& dir, const std::string& path) {
       MakeClip(dir, "odd.mkv", "-c:v ffv1 -pix_fmt yuv420p -colorspace bt709");
       Patch(path, "\x55\xb1\x81\x01", 3, "\xc8");
     },
     nullptr},
    {"ColourSpaceOutOfRangeMov", "odd.mov",
     [](const ScratchDir& dir, const std::string& path) {
       MakeClip(dir, "odd.mov",
                "-c:v prores_ks -colorspace bt709 -color_primaries bt709 "
                "-color_trc bt709");
       Patch(path, "nclc", 8, std::string("\x00\xc8", 2));
     },
     nullptr},
};

class SaidVideoInput : public testing::TestWithParam<SaidVideo> {};

// What the frames leave out or take as they are is said once, and the
// video renders.
TEST_P(SaidVideoInput, RendersSayingWhatItTakesAsItIs) {
  const SaidVideo& video = GetParam();
  ScratchDir dir;
  const std::string input = dir / video.file;
  video.make(dir, input);
  const cli_test::Result result = cli_test::Run(dir, {"render", input, dir / "out.#.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  if (!video.note) {
    EXPECT_EQ(result.err, "");
    return;
  }
  const std::string said = "solvane: note: '" + input + "' " + video.note + "\n";
  const std::size_t at = result.err.find(said);
  EXPECT_NE(at, std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(said, at + 1), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Inputs, SaidVideoInput, testing::ValuesIn(kSaidVideos),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
