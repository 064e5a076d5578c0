// Videos that try to make the decoder read what it was not handed, or take
// memory for pictures they only declare: playlists and concat lists named
// like videos that list another file (by absolute and relative path, as a
// file: URL), a FIFO, a device or an address on the network, and headers
// declaring frames no file of their size holds. Each fails in one line
// naming the file, writes nothing and never waits: every run has a timeout
// that fails the test, not the suite.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "cli_test_support.h"

namespace {

using cli_test::Quote;
using cli_test::ScratchDir;

constexpr int kFileError = 1;
const char* const kTimeout = "timeout -s KILL 120 ";

// "OTHER" in a row's contents stands for the other video's absolute path,
// "DIR" for the scratch directory.
struct Trying {
  const char* name;
  const char* file;  // beside the other video, or in a folder below it
  const char* contents;
  const char* why;  // the message after the file's name, as a pattern
};

void PrintTo(const Trying& trying, std::ostream* out) { *out << trying.name; }

constexpr const char* kPlaylist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n";
const char* const kRefusedList =
    "it is a list of other files to read \\(FFmpeg's (hls|concat)\\), which is refused: only the "
    "file itself is read";

std::string Replaced(std::string text, const std::string& word, const std::string& by) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
    text.replace(at, word.size(), by);
    at += by.size();
  }
  return text;
}

const Trying kTryings[] = {
    // The playlist of 76 bytes that once kept the command waiting for ever.
    {"PlaylistNamingAFifo", "in.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nDIR/fifo.ts\n",
     kRefusedList},
    {"PlaylistNamingAnotherFile", "in.mp4", "OTHER\n", kRefusedList},
    {"PlaylistNamingItRelatively", "below/in.mp4", "../other.mkv\n", kRefusedList},
    {"PlaylistNamingAFileUrl", "in.mov", "file:OTHER\n", kRefusedList},
    {"PlaylistNamingADevice", "in.mp4", "/dev/zero\n", kRefusedList},
    {"PlaylistNamingTheNetwork", "in.mkv", "http://127.0.0.1:9/segment.ts\n", kRefusedList},
    {"ConcatListNamingAnotherFile", "in.mp4", "ffconcat version 1.0\nfile OTHER\n", kRefusedList},
    {"ConcatListNamingItRelatively", "below/in.webm", "ffconcat version 1.0\nfile ../other.mkv\n",
     kRefusedList},
};

class VideoNamingOtherFiles : public testing::TestWithParam<Trying> {};

TEST_P(VideoNamingOtherFiles, IsRefusedWithoutWaitingOrReadingThem) {
  const Trying& trying = GetParam();
  ScratchDir dir;
  const std::string other = dir / "other.mkv";
  const std::string command =
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=32x24:r=24 "
      "-frames:v 3 -c:v ffv1 " +
      Quote(other);
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.ts").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "below");
  std::string contents = trying.contents;
  if (!contents.starts_with("ffconcat") && !contents.starts_with("#EXTM3U")) {
    contents = kPlaylist + contents;
  }
  contents = Replaced(Replaced(contents, "OTHER", other), "DIR", dir.path().string());
  const std::string input = dir / trying.file;
  std::ofstream(input, std::ios::binary) << contents;
  const cli_test::Result result =
      cli_test::Run(dir, {"render", input, dir / "out.#.png"}, kTimeout);
  EXPECT_EQ(result.status, kFileError);
  EXPECT_TRUE(std::regex_match(
      result.err, std::regex("solvane: cannot read '" + input + "': " + trying.why + "\n")))
      << result.err;
  for (const std::string& name : dir.Files()) EXPECT_FALSE(name.starts_with("out.")) << name;
}

INSTANTIATE_TEST_SUITE_P(Tryings, VideoNamingOtherFiles, testing::ValuesIn(kTryings),
                         [](const auto& info) { return std::string(info.param.name); });

struct Declared {
  const char* name;
  const char* header;  // a YUV4MPEG2 header, one frame of a few bytes after it
  const char* why;
};

void PrintTo(const Declared& declared, std::ostream* out) { *out << declared.name; }

class VideoDeclaringHugeFrames : public testing::TestWithParam<Declared> {};

// Refused from the header, before a frame is decoded or made in either
// process.
TEST_P(VideoDeclaringHugeFrames, IsRefusedBeforeAnyFrame) {
  ScratchDir dir;
  const std::string input = dir / "in.y4m";
  std::ofstream(input, std::ios::binary) << GetParam().header << "\nFRAME\nabcdefgh";
  const cli_test::Result result =
      cli_test::Run(dir, {"render", input, dir / "out.#.png"}, kTimeout);
  EXPECT_EQ(result.status, kFileError);
  EXPECT_EQ(result.err, "solvane: cannot read '" + input + "': " + GetParam().why + "\n");
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"in.y4m"});
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, VideoDeclaringHugeFrames,
    testing::Values(
        Declared{"MorePixelsThanTheFileHolds", "YUV4MPEG2 W16000 H16000 F24:1 C420jpeg",
                 "its video declares frames of 16000x16000 pixels, more than its 53 bytes can "
                 "hold (at most 8847360 pixels)"},
        Declared{"ASideLongerThanImagesHave", "YUV4MPEG2 W1100000 H1 F24:1 C420jpeg",
                 "its video declares frames of 1100000x1 pixels, a side longer than the 1048576 "
                 "pixels the command reads"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
