// The decoder process failing for real: a test build of the command in
// bin/faults/ whose OpenImageIO library (decoder_faults_library.cpp) makes
// the decoder crash, abort, vanish, exceed its limits or try what it may
// not, on a file that asks for it. The command must fail that file with one
// line, keep what it made before, and read the next file with a fresh
// decoder.
#include <gtest/gtest.h>
#include <linux/landlock.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "command_error.h"
#include "decoder_channel.h"
#include "image_reader.h"

namespace {

using cli_test::ScratchDir;

constexpr int kFileError = 1;
const char* const kLibraryFailed = "the image library failed on this file";

void WriteFault(const std::string& path, const std::string& kind, const std::string& step) {
  std::ofstream(path, std::ios::binary) << "solvane-fault " << kind << " " << step << "\n";
}

void WriteInput(const std::string& path) {
  std::vector<std::uint8_t> samples;
  for (int i = 0; i < 8 * 6; ++i) {
    samples.insert(samples.end(), {static_cast<std::uint8_t>(i * 5), 90, 200});
  }
  cli_test::WriteFile(path, 8, 6, samples, 3);
}

std::string Failed(const std::string& path) {
  return "solvane: cannot read '" + path + "': " + kLibraryFailed + "\n";
}

struct FaultCase {
  const char* name;
  const char* kind;
  const char* step;
  const char* why = kLibraryFailed;  // the message after the file's name, as a pattern
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

// How the decoder's own time limit ends it: from the CPU limit the fault
// lowered to a second or so, three wall-clock seconds for each, and two more.
const char* const kTimedOut =
    "the decoder did not answer within its time limit \\([2-5] s\\) and was ended";
const char* const kStopped = "the decoder was stopped by a signal and was ended";
// A spinning decoder under a machine's heavy load may meet its time limit
// before its CPU limit.
const char* const kCpuLimit =
    "the decoder (went past its CPU time limit on it|did not answer within its time limit "
    "\\([2-5] s\\) and was ended)";
const char* const kKilled = "the decoder was killed from outside \\(SIGKILL\\)";

// The one line naming `path`, with the words `why` matches after it.
void ExpectFailed(const std::string& err, const std::string& path, const std::string& why) {
  EXPECT_TRUE(
      std::regex_match(err, std::regex("solvane: cannot read '" + path + "': " + why + "\n")))
      << err;
}

// A decoder that never answers would keep the command waiting: it runs
// under a timeout that fails the test, never the suite.
const char* const kTimeout = "timeout -s KILL 120 ";

class DecoderFault : public testing::TestWithParam<FaultCase> {};

TEST_P(DecoderFault, FailsTheFileInOneLine) {
  ScratchDir dir;
  const std::string input = dir / "in.jpg";
  WriteFault(input, GetParam().kind, GetParam().step);
  const cli_test::Result result = cli_test::Run(dir, {"render", input, dir / "out.png"}, kTimeout);
  EXPECT_EQ(result.status, kFileError);
  ExpectFailed(result.err, input, GetParam().why);
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"in.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Faults, DecoderFault,
                         testing::Values(FaultCase{"CrashProbing", "crash", "probe"},
                                         FaultCase{"CrashOpening", "crash", "open"},
                                         FaultCase{"AbortReading", "abort", "read"},
                                         FaultCase{"VanishReading", "exit", "read"},
                                         FaultCase{"MemoryOpening", "memory", "open"},
                                         FaultCase{"MemoryReading", "memory", "read"},
                                         FaultCase{"CpuReading", "cpu", "read", kCpuLimit},
                                         FaultCase{"BlockProbing", "block", "probe", kTimedOut},
                                         FaultCase{"BlockOpening", "block", "open", kTimedOut},
                                         FaultCase{"StopReading", "stop", "read", kStopped},
                                         FaultCase{"KilledOpening", "kill", "open", kKilled}),
                         [](const auto& info) { return std::string(info.param.name); });

class VideoDecoderFault : public testing::TestWithParam<FaultCase> {};

// A video's library fails in the decoder as an image's does.
TEST_P(VideoDecoderFault, FailsTheVideoInOneLine) {
  ScratchDir dir;
  const std::string input = dir / "in.mp4";
  WriteFault(input, GetParam().kind, GetParam().step);
  const cli_test::Result result =
      cli_test::Run(dir, {"render", input, dir / "out.#.png"}, kTimeout);
  EXPECT_EQ(result.status, kFileError);
  ExpectFailed(result.err, input, GetParam().why);
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"in.mp4"});
}

INSTANTIATE_TEST_SUITE_P(Faults, VideoDecoderFault,
                         testing::Values(FaultCase{"CrashOpening", "crash", "open"},
                                         FaultCase{"CrashReading", "crash", "read"},
                                         FaultCase{"MemoryReading", "memory", "read"},
                                         FaultCase{"CpuReading", "cpu", "read", kCpuLimit},
                                         FaultCase{"BlockOpening", "block", "open", kTimedOut},
                                         FaultCase{"BlockReading", "block", "read", kTimedOut},
                                         FaultCase{"StopOpening", "stop", "open", kStopped},
                                         FaultCase{"StopReading", "stop", "read", kStopped},
                                         FaultCase{"KilledReading", "kill", "read", kKilled}),
                         [](const auto& info) { return std::string(info.param.name); });

// The video library, loaded after the sandbox is set, is held by it too.
TEST(VideoDecoderFault, CannotWriteReachTheNetworkOrStartPrograms) {
  for (const std::string kind : {"write", "socket", "exec"}) {
    ScratchDir dir;
    const std::string input = dir / "in.mkv";
    WriteFault(input, kind, "open");
    const cli_test::Result result = cli_test::Run(dir, {"render", input, dir / "out.#.png"});
    EXPECT_EQ(result.status, kFileError) << kind;
    EXPECT_EQ(result.err, "solvane: cannot read '" + input + "': " + kind +
                              " refused: Operation not permitted\n");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"in.mkv"});
  }
}

// A video's reader runs on a thread that can open no file but the video's
// (Landlock), whatever a demuxer or a library it exploits asks for.
TEST(VideoDecoderFault, CannotReadAnotherFile) {
  if (syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) < 1) {
    GTEST_SKIP() << "the kernel has no Landlock";
  }
  for (const std::string step : {"open", "read"}) {
    ScratchDir dir;
    const std::string input = dir / "in.mkv";
    WriteFault(input, "peek", step);
    std::ofstream(dir / "peeked") << "not the video's\n";
    const cli_test::Result result =
        cli_test::Run(dir, {"render", input, dir / "out.#.png"}, kTimeout);
    EXPECT_EQ(result.status, kFileError) << step;
    EXPECT_EQ(result.err, "solvane: cannot read '" + input + "': peek refused: Permission denied\n")
        << step;
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"in.mkv", "peeked"}));
  }
}

// Files the fuzzer found that make the real library abort, crash or claim
// hundreds of megabytes: whatever the library's version makes of them, the
// command fails them in one line naming the file. Each holds the fuzzer's
// three bytes of choices before the file.
TEST(DecoderFault, FilesThatHurtTheRealLibrary) {
  const std::pair<const char*, const char*> kFound[] = {
      {"bmp_aborts_the_image_library", ".bmp"},   {"jpeg_aborts_the_image_library", ".jpg"},
      {"jpeg_crashes_the_image_library", ".jpg"}, {"jpeg_crashes_the_image_library_2", ".jpg"},
      {"ppm_of_20_bytes_claims_400_mb", ".ppm"},
  };
  for (const auto& [name, extension] : kFound) {
    ScratchDir dir;
    const std::string input = dir / (std::string("in") + extension);
    const std::string found =
        cli_test::Slurp(std::string(FUZZ_CORPUS) + "/image_reader_fuzzer/" + name);
    ASSERT_GT(found.size(), 3u) << name;
    std::ofstream(input, std::ios::binary) << found.substr(3);
    const cli_test::Result result = cli_test::Run(dir, {"render", input, dir / "out.png"});
    EXPECT_EQ(result.status, kFileError) << name;
    EXPECT_TRUE(result.err.starts_with("solvane: cannot read '" + input + "': ")) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
}

// What the library may not do fails with EPERM, and nothing is written.
TEST(DecoderFault, CannotWriteReachTheNetworkOrStartPrograms) {
  for (const std::string kind : {"write", "socket", "exec"}) {
    ScratchDir dir;
    const std::string input = dir / "in.jpg";
    WriteFault(input, kind, "open");
    const cli_test::Result result = cli_test::Run(dir, {"render", input, dir / "out.png"});
    EXPECT_EQ(result.status, kFileError) << kind;
    EXPECT_EQ(result.err, "solvane: cannot read '" + input + "': " + kind +
                              " refused: Operation not permitted\n");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"in.jpg"});
  }
}

TEST(DecoderFault, FramesBeforeTheFailureStay) {
  ScratchDir dir;
  WriteInput(dir / "seq.1.bmp");
  WriteInput(dir / "seq.2.bmp");
  WriteFault(dir / "seq.3.bmp", "crash", "read");
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "seq.#.bmp", dir / "out.#.png", "--frames", "1-3"});
  EXPECT_EQ(result.status, kFileError);
  EXPECT_EQ(result.err, Failed(dir / "seq.3.bmp"));
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"out.1.png", "out.2.png", "seq.1.bmp",
                                                   "seq.2.bmp", "seq.3.bmp"}));
  EXPECT_EQ(cli_test::ReadFile(dir / "out.2.png").header.width, 8);
}

// In process, as the preview reads one file after another.
TEST(DecoderFault, TheNextFileGetsAFreshDecoder) {
  ScratchDir dir;
  WriteFault(dir / "bad.bmp", "crash", "read");
  WriteInput(dir / "good.bmp");
  for (int round = 0; round < 2; ++round) {
    try {
      cli::ReadLayer(dir / "bad.bmp", std::nullopt, 1);
      ADD_FAILURE() << "read a file that ends the decoder";
    } catch (const cli::CommandError& error) {
      EXPECT_EQ(error.status(), cli::ExitStatus::kFileError);
      EXPECT_EQ("solvane: " + std::string(error.what()) + "\n", Failed(dir / "bad.bmp"));
    }
    const cli::Layer layer = cli::ReadLayer(dir / "good.bmp", std::nullopt, 1);
    EXPECT_EQ(layer.fullWidth, 8);
    EXPECT_EQ(layer.fullHeight, 6);
  }
}

// Every field of a header crosses from the decoder as it was, and a header
// with a byte out of its range is refused.
TEST(DecoderChannel, HeadersCrossWhole) {
  cli::ImageHeader sent;
  sent.x = -3, sent.y = 4, sent.width = 5, sent.height = 6;
  sent.fullX = 7, sent.fullY = -8, sent.fullWidth = 9, sent.fullHeight = 10;
  sent.tileWidth = 11, sent.tileHeight = 12, sent.channels = 3, sent.alphaChannel = 2;
  sent.sampleType = cli::SampleType::kFloat, sent.halfFloat = true, sent.orientation = 6;
  sent.pixelAspect = 1.5f, sent.premultiplied = true, sent.holdsMore = true;
  sent.name = "beauty", sent.offsetOnly = true, sent.channelNames = {"R", "r", "A"};
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  cli::decoder::Channel from(ends[0]), to(ends[1]);
  cli::decoder::Message message;
  cli::decoder::PutHeader(message, sent);
  ASSERT_TRUE(from.Send(message));
  cli::ImageHeader got;
  ASSERT_TRUE(cli::decoder::GetHeader(to, got));
  EXPECT_EQ(
      std::tie(got.x, got.y, got.width, got.height, got.fullX, got.fullY, got.fullWidth,
               got.fullHeight, got.tileWidth, got.tileHeight, got.channels, got.alphaChannel,
               got.sampleType, got.halfFloat, got.orientation, got.pixelAspect, got.premultiplied,
               got.holdsMore, got.name, got.offsetOnly, got.channelNames),
      std::tie(sent.x, sent.y, sent.width, sent.height, sent.fullX, sent.fullY, sent.fullWidth,
               sent.fullHeight, sent.tileWidth, sent.tileHeight, sent.channels, sent.alphaChannel,
               sent.sampleType, sent.halfFloat, sent.orientation, sent.pixelAspect,
               sent.premultiplied, sent.holdsMore, sent.name, sent.offsetOnly, sent.channelNames));
  std::string bytes = message.Bytes();
  bytes[12 * sizeof(int)] = 7;  // the sample type
  ASSERT_TRUE(from.SendBytes(bytes.data(), bytes.size()));
  EXPECT_FALSE(cli::decoder::GetHeader(to, got));
  close(ends[0]);
  close(ends[1]);
}

// Under an address-space limit that holds the command but not OpenImageIO's
// libraries, reading (in the decoder) and writing (in the command) a JPEG
// are the out-of-memory failure. The sanitizers' shadow memory does not fit
// under such a limit.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(DecoderFault, NoMemoryToLoadTheLibraryIsOutOfMemory) {
  ScratchDir dir;
  WriteInput(dir / "in.png");
  cli_test::WriteFile(dir / "in.jpg", 8, 6, std::vector<std::uint8_t>(8 * 6 * 3, 90), 3);
  for (const auto& [input, output] : {std::pair{"in.jpg", "out.png"}, {"in.png", "out.jpg"}}) {
    const cli_test::Result result = cli_test::Run(
        dir, {"render", dir / input, dir / output, "--threads", "1"}, "ulimit -v 300000; ");
    EXPECT_EQ(result.status, 4) << input << " to " << output;
    EXPECT_EQ(result.err,
              "solvane: out of memory: the machine could not give the command what this render "
              "needs\n");
  }
}
#endif

}  // namespace
