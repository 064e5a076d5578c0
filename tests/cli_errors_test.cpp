// Bad input: a one-line error naming the problem, the exit status scripts rely
// on, and nothing written or lost.
#include <unistd.h>

#include <fstream>

#include "cli_test_support.h"

namespace {

using cli_test::ScratchDir;

constexpr int kFileError = 1, kUsageError = 2, kModuleError = 3, kOutOfMemory = 4;

void WriteInput(const std::string& path) {
  std::vector<std::uint8_t> samples;
  for (int i = 0; i < 8 * 6; ++i) {
    samples.insert(samples.end(), {static_cast<std::uint8_t>(i * 5), 90, 200, 255});
  }
  cli_test::WriteFile(path, 8, 6, samples);
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;  // after "render"; "@" stands for the scratch directory
  int status;
  const char* message;  // part of the one-line error
  const char* env = "";
};
void PrintTo(const ErrorCase& row, std::ostream* os) { *os << row.name; }

const ErrorCase kErrors[] = {
    {"MissingInput",
     {"@/missing.png", "@/out.png"},
     kFileError,
     "cannot read '@/missing.png': no such file"},
    {"InputIsADirectory", {"@/folder", "@/out.png"}, kFileError, "it is a directory"},
    {"CorruptImage", {"@/garbage.png", "@/out.png"}, kFileError, "cannot read '@/garbage.png'"},
    {"TruncatedImage",
     {"@/truncated.png", "@/out.png"},
     kFileError,
     "cannot read '@/truncated.png'"},
    {"UnknownOption",
     {"@/in.png", "@/out.png", "--glow", "3"},
     kUsageError,
     "unknown option --glow"},
    {"UnknownBurst",
     {"@/in.png", "@/out.png", "--burst", "spiral"},
     kUsageError,
     "--burst: unknown choice 'spiral' (straight, fade or center)"},
    {"MalformedNumber",
     {"@/in.png", "@/out.png", "--intensity", "1O0"},
     kUsageError,
     "--intensity: '1O0' is not a number"},
    {"NotANumberAtAll",
     {"@/in.png", "@/out.png", "--ray-length", "nan"},
     kUsageError,
     "'nan' is not a number"},
    {"MalformedPoint",
     {"@/in.png", "@/out.png", "--center", "3;4"},
     kUsageError,
     "--center: '3;4' is not a position X,Y"},
    {"KeyframeWithoutFrame",
     {"@/in.png", "@/out.png", "--ray-length", "20@"},
     kUsageError,
     "keyframe '20@' has no frame"},
    {"KeyframeFrameNotANumber",
     {"@/in.png", "@/out.png", "--ray-length", "20@one"},
     kUsageError,
     "'one' is not a whole number"},
    {"KeyframesMixedWithAValue",
     {"@/in.png", "@/out.png", "--ray-length", "20@0", "--ray-length", "30"},
     kUsageError,
     "give one value, or keyframes VALUE@FRAME only"},
    {"FrameKeyedTwice",
     {"@/in.png", "@/out.png", "--intensity", "1@3", "--intensity", "2@3"},
     kUsageError,
     "frame 3 is keyed twice"},
    {"KeyframedCheckbox",
     {"@/in.png", "@/out.png", "--set-color@4"},
     kUsageError,
     "--set-color is a switch: it takes no value and cannot be keyframed"},
    {"IntensityAboveRange",
     {"@/in.png", "@/out.png", "--intensity", "30001"},
     kUsageError,
     "--intensity: 30001 is outside Intensity's range 0 to 30000"},
    {"RayLengthBelowRange",
     {"@/in.png", "@/out.png", "--ray-length", "-1000.5"},
     kUsageError,
     "--ray-length: -1000.5 is outside Ray Length's range -1000 to 1000"},
    {"KeyframeOutOfRange",
     {"@/in.png", "@/out.png", "--intensity", "50@0", "--intensity", "-1@9"},
     kUsageError,
     "--intensity: -1 is outside Intensity's range 0 to 30000"},
    {"ColorChannelOutOfRange",
     {"@/in.png", "@/out.png", "--color", "300,0,0"},
     kUsageError,
     "--color: 300 is outside the channels' range 0 to 255"},
    {"MalformedColor",
     {"@/in.png", "@/out.png", "--color", "#12345"},
     kUsageError,
     "--color: '#12345' is not a colour R,G,B or #RRGGBB"},
    {"CenterBeyondFixedPoint",
     {"@/in.png", "@/out.png", "--center", "40000,3"},
     kUsageError,
     "--center: 40000 is outside the positions"},
    {"UnknownDepth",
     {"@/in.png", "@/out.png", "--depth", "12"},
     kUsageError,
     "--depth: unknown value '12' (8, 16 or 32)"},
    {"UnknownResolution",
     {"@/in.png", "@/out.png", "--resolution", "fifth"},
     kUsageError,
     "--resolution: unknown value 'fifth' (full, half, third or quarter)"},
    {"BadPixelAspect",
     {"@/in.png", "@/out.png", "--pixel-aspect", "0/1"},
     kUsageError,
     "--pixel-aspect: '0/1' must have a positive numerator and denominator"},
    {"ZeroThreads",
     {"@/in.png", "@/out.png", "--threads", "0"},
     kUsageError,
     "--threads: give 1 or more"},
    {"MissingValue",
     {"@/in.png", "@/out.png", "--intensity"},
     kUsageError,
     "--intensity needs a value"},
    {"OptionGivenTwice",
     {"@/in.png", "@/out.png", "--depth", "8", "--depth", "16"},
     kUsageError,
     "--depth is given twice"},
    {"ClassicFullExtent",
     {"@/in.png", "@/out.png", "--classic", "--extent", "full"},
     kUsageError,
     "--extent full needs Smart Render"},
    {"NoOutput", {"@/in.png"}, kUsageError, "render needs INPUT and OUTPUT"},
    {"SamePathForBoth", {"@/in.png", "@/./in.png"}, kUsageError, "would overwrite an input file"},
    {"PatternWithoutFrames",
     {"@/in.####.png", "@/out.####.png"},
     kUsageError,
     "is a frame pattern: give the frames with --frames FIRST-LAST"},
    {"RangeIntoOneFile",
     {"@/in.png", "@/out.png", "--frames", "1-3"},
     kUsageError,
     "OUTPUT '@/out.png' holds one frame"},
    {"BackwardsRange",
     {"@/in.png", "@/out.####.png", "--frames", "5-2"},
     kUsageError,
     "--frames: '5-2' ends before it begins"},
    {"MissingFrameOfASequence",
     {"@/seq.####.png", "@/out.####.png", "--frames", "1-3"},
     kFileError,
     "cannot read '@/seq.0002.png': no such file"},
    {"MissingFrameWithSkipExisting",
     {"@/seq.####.png", "@/out.####.png", "--frames", "1-3", "--skip-existing"},
     kFileError,
     "cannot read '@/seq.0002.png': no such file"},
    {"UnknownOutputFormat",
     {"@/in.png", "@/out.xyz"},
     kFileError,
     "cannot write '@/out.xyz': no image format for this file name"},
    {"MissingOutputDirectory",
     {"@/in.png", "@/nowhere/out.png"},
     kFileError,
     "cannot write '@/nowhere/out.png': no directory"},
    {"MissingModule",
     {"@/in.png", "@/out.png", "--module", "@/none.so"},
     kModuleError,
     "module '@/none.so' not found"},
    {"ModuleNotALibrary",
     {"@/in.png", "@/out.png", "--module", "@/garbage.png"},
     kModuleError,
     "cannot load the module"},
    {"FrameBeyondTheClock",
     {"@/in.png", "@/out.####.png", "--frames", "2146-2148", "--fps", "1/1000000"},
     kUsageError,
     "frame 2148 lies beyond the host's clock at this --fps"},
    {"ModuleWithoutMainEntry",
     {"@/in.png", "@/out.png", "--module", CLI_TEST_MODULE_WITHOUT_ENTRY},
     kModuleError,
     "no MainEntry"},
    {"ModuleOutOfMemory",
     {"@/in.png", "@/out.png", "--module", CLI_TEST_MODULE},
     kModuleError,
     "the module failed its global set-up: out of memory (error 4)",
     "SOLVANE_TEST_FAIL_COMMAND=1 SOLVANE_TEST_FAIL_CODE=4 "},
    {"ModuleBadCallbackParameter",
     {"@/in.png", "@/out.png", "--module", CLI_TEST_MODULE},
     kModuleError,
     "the module failed the Smart Render of frame 0: bad callback parameter (error 516)",
     "SOLVANE_TEST_FAIL_COMMAND=24 SOLVANE_TEST_FAIL_CODE=516 "},
    {"ModulePreRenderError",
     {"@/in.png", "@/out.png", "--module", CLI_TEST_MODULE},
     kModuleError,
     "the Smart Render of frame 0: invalid index (error 513)",
     "SOLVANE_TEST_FAIL_COMMAND=23 SOLVANE_TEST_FAIL_CODE=513 "},
    {"ModuleClassicRenderError",
     {"@/in.png", "@/out.png", "--classic", "--module", CLI_TEST_MODULE},
     kModuleError,
     "the module failed the render of frame 0: internal structure damaged (error 512)",
     "SOLVANE_TEST_FAIL_COMMAND=11 SOLVANE_TEST_FAIL_CODE=512 "},
    {"ModuleUnknownCode",
     {"@/in.png", "@/out.png", "--module", CLI_TEST_MODULE},
     kModuleError,
     "the module failed its parameter set-up: error 1234",
     "SOLVANE_TEST_FAIL_COMMAND=4 SOLVANE_TEST_FAIL_CODE=1234 "},
};

// "@" at the start of an argument, or after a quote in a message, stands for
// the scratch directory.
std::string InDir(const std::string& arg, const ScratchDir& dir) {
  return arg.starts_with('@') ? dir.path().string() + arg.substr(1) : arg;
}

std::string MessageInDir(std::string message, const ScratchDir& dir) {
  for (std::size_t at = message.find("'@"); at != std::string::npos; at = message.find("'@", at)) {
    message.replace(at + 1, 1, dir.path().string());
  }
  return message;
}

class BadInput : public testing::TestWithParam<ErrorCase> {};

TEST_P(BadInput, OneLineErrorStatusAndNothingWritten) {
  const ErrorCase& row = GetParam();
  ScratchDir dir;
  WriteInput(dir / "in.png");
  WriteInput(dir / "seq.0001.png");
  WriteInput(dir / "seq.0003.png");
  WriteText(dir / "garbage.png", "this is no image");
  const std::string png = cli_test::Slurp(dir / "in.png");
  WriteText(dir / "truncated.png", png.substr(0, png.size() / 2));
  std::filesystem::create_directory(dir.path() / "folder");
  const std::vector<std::string> before = dir.Files();

  std::vector<std::string> args = {"render"};
  for (const std::string& arg : row.args) args.push_back(InDir(arg, dir));
  const cli_test::Result result = cli_test::Run(dir, args, row.env);

  EXPECT_EQ(result.status, row.status) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("solvane: ")) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  const std::string message = MessageInDir(row.message, dir);
  EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  EXPECT_EQ(dir.Files(), before) << "no output and no temporary file";
  EXPECT_EQ(cli_test::Slurp(dir / "in.png"), png) << "the input is untouched";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInput, testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// Found before anything is rendered, with the system's reason.
TEST(BadInput, UnreadableFrameOfASequence) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ScratchDir dir;
  WriteInput(dir / "seq.0001.png");
  WriteInput(dir / "seq.0002.png");
  std::filesystem::permissions(dir / "seq.0002.png", std::filesystem::perms::none);
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "seq.####.png", dir / "out.####.png", "--frames", "1-2"});
  EXPECT_EQ(result.status, kFileError);
  EXPECT_NE(result.err.find("cannot read '" + (dir / "seq.0002.png") + "': permission denied"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"seq.0001.png", "seq.0002.png"}));
}

TEST(BadInput, AFailedRenderKeepsTheFileItWouldReplace) {
  ScratchDir dir;
  WriteInput(dir / "in.png");
  WriteText(dir / "out.png", "the previous render");
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "in.png", dir / "out.png", "--module", CLI_TEST_MODULE},
                    "SOLVANE_TEST_FAIL_COMMAND=24 SOLVANE_TEST_FAIL_CODE=4 ");
  EXPECT_EQ(result.status, kModuleError);
  EXPECT_EQ(cli_test::Slurp(dir / "out.png"), "the previous render");
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"in.png", "out.png"}));
}

TEST(BadInput, FramesBeforeAFailureStay) {
  ScratchDir dir;
  WriteInput(dir / "seq.0001.png");
  WriteInput(dir / "seq.0002.png");
  WriteText(dir / "seq.0003.png", "corrupt");
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "seq.####.png", dir / "out.####.png", "--frames", "1-3"});
  EXPECT_EQ(result.status, kFileError);
  EXPECT_NE(result.err.find("cannot read '" + (dir / "seq.0003.png") + "'"), std::string::npos)
      << result.err;
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"out.0001.png", "out.0002.png", "seq.0001.png",
                                                   "seq.0002.png", "seq.0003.png"}));
}

TEST(BadInput, UnknownCommand) {
  ScratchDir dir;
  const cli_test::Result result = cli_test::Run(dir, {"paint"});
  EXPECT_EQ(result.status, kUsageError);
  EXPECT_NE(result.err.find("unknown command 'paint'"), std::string::npos) << result.err;
}

// The sanitizers reserve more address space than any limit leaves.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(BadInput, OutOfMemoryHasAStatusOfItsOwn) {
  ScratchDir dir;
  std::vector<std::uint8_t> black(static_cast<std::size_t>(4096) * 4096 * 4, 0);
  cli_test::WriteFile(dir / "big.png", 4096, 4096, black);
  // Float worlds of 4096 x 4096 take 256 MiB each, more than the limit leaves.
  const cli_test::Result result = cli_test::Run(
      dir, {"render", dir / "big.png", dir / "out.exr", "--depth", "32", "--threads", "1"},
      "sh -c 'ulimit -v 700000 && exec \"$0\" \"$@\"' ");
  EXPECT_EQ(result.status, kOutOfMemory);
  EXPECT_EQ(result.err,
            "solvane: out of memory: the machine could not give the command what "
            "this render needs\n");
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"big.png"}));
}
#endif

}  // namespace
