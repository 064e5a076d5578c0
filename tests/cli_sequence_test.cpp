// Sequences: frame patterns, keyframes interpolated by the host between the
// frames they name, and the frame number as the module's time.
#include <algorithm>
#include <fstream>

#include "cli_test_support.h"

namespace {

using cli_test::ScratchDir;

// WriteInput's ramps fit a byte only for small pictures: alpha, 140 + x * 5, reaches 255 at x = 23
// and green, y * 17, at y = 15, so a width above 24 or a height above 16 would wrap in the casts.
// The keyframed centers below also lie within this size.
constexpr int kWidth = 20, kHeight = 12;

// The seed moves the spot's center to (6 + seed, 5) and lifts blue by 5 a step outside it, so
// pictures of different seeds differ and a frame rendered from the wrong input shows up in a
// comparison.
void WriteInput(const std::string& path, int seed) {
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // A disc with a squared radius of 6: for seed 0, (8, 6) is inside at 4 + 1 = 5 and (8, 7)
      // outside at 4 + 4 = 8.
      const bool spot = (x - 6 - seed) * (x - 6 - seed) + (y - 5) * (y - 5) <= 6;
      samples.insert(samples.end(), {static_cast<std::uint8_t>(spot ? 250 : x * 9),
                                     static_cast<std::uint8_t>(spot ? 220 : y * 17),
                                     static_cast<std::uint8_t>(spot ? 90 : (x + seed) * 5),
                                     static_cast<std::uint8_t>(spot ? 255 : 140 + x * 5)});
    }
  }
  // WriteFile's assertions return from WriteFile alone: after a failed write the test is marked
  // failed but runs on.
  cli_test::WriteFile(path, kWidth, kHeight, samples);
}

// Samples come in the file's own scale without the header, so comparisons are exact but do not see
// a difference in size or format. A file that cannot be opened gives an empty vector; two such
// would compare equal, yet ReadFile has already recorded the failure.
std::vector<float> Pixels(const std::string& path) { return cli_test::ReadFile(path).samples; }

// Both names are joined to the scratch directory and the options follow them. Run quotes each
// argument, so '#' and '%' reach the command untouched by the shell.
cli_test::Result Render(const ScratchDir& dir, const std::string& input, const std::string& output,
                        std::vector<std::string> options) {
  std::vector<std::string> args = {"render", dir / input, dir / output};
  args.insert(args.end(), options.begin(), options.end());
  return cli_test::Run(dir, args);
}

// Keyframes sit on frames 1 and 3 of 0-4, leaving a frame outside them at both ends. Frame 2 is
// halfway: x is (4 + 16) / 2 = 10 and y is (2 + 10) / 2 = 6, the center given for middle.png.
TEST(Sequence, KeyframedCenterInterpolatesAndHolds) {
  ScratchDir dir;
  WriteInput(dir / "still.png", 0);
  const cli_test::Result result =
      Render(dir, "still.png", "rays.####.png",
             {"--frames", "0-4", "--center", "4,2@1", "--center", "16,10@3"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "") << "quiet when stderr is not a terminal";
  ASSERT_EQ(Render(dir, "still.png", "first.png", {"--center", "4,2"}).status, 0);
  ASSERT_EQ(Render(dir, "still.png", "middle.png", {"--center", "10,6"}).status, 0);
  ASSERT_EQ(Render(dir, "still.png", "last.png", {"--center", "16,10"}).status, 0);

  EXPECT_EQ(Pixels(dir / "rays.0000.png"), Pixels(dir / "first.png")) << "holds before the first";
  EXPECT_EQ(Pixels(dir / "rays.0001.png"), Pixels(dir / "first.png"));
  EXPECT_EQ(Pixels(dir / "rays.0002.png"), Pixels(dir / "middle.png"));
  EXPECT_EQ(Pixels(dir / "rays.0003.png"), Pixels(dir / "last.png"));
  EXPECT_EQ(Pixels(dir / "rays.0004.png"), Pixels(dir / "last.png")) << "holds after the last";
  // Without these two checks the test would also pass if the center had no effect on the picture.
  EXPECT_NE(Pixels(dir / "rays.0001.png"), Pixels(dir / "rays.0002.png"));
  EXPECT_NE(Pixels(dir / "rays.0002.png"), Pixels(dir / "rays.0003.png"));
}

// One option animated over three frames, with the constant options that must give the same picture
// as frame 1.
struct KeyframeCase {
  const char* name;
  std::vector<std::string> keyframes;  // over frames 0-2
  std::vector<std::string> atFrameOne;
};
// GoogleTest finds this overload by argument lookup and prints the case's name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const KeyframeCase& row, std::ostream* os) { *os << row.name; }

// Where the value is interpolated, frame 1 lies midway between keyframes 0 and 2: ray length (20 +
// 80) / 2 = 50. For the color, #C8FF00 is 200,255,0, so green is (100 + 255) / 2 = 177.5, which is
// expected to round up to 178, while red and blue both come to 100.
const KeyframeCase kKeyframes[] = {
    {"RayLength", {"--ray-length", "20@0", "--ray-length", "80@2"}, {"--ray-length", "50"}},
    {"NegativeRayLength",
     {"--ray-length", "-20@0", "--ray-length", "-60@2"},
     {"--ray-length", "-40"}},
    {"Intensity", {"--intensity", "100@0", "--intensity", "300@2"}, {"--intensity", "200"}},
    {"Color",
     {"--set-color", "--color", "0,100,200@0", "--color", "#C8FF00@2"},
     {"--set-color", "--color", "100,178,100"}},
    // A popup holds each keyframe's choice until the next.
    {"BurstHolds", {"--burst", "straight@0", "--burst", "center@2"}, {"--burst", "straight"}},
    // Keyframes name frames: the frame rate does not move them.
    {"FrameRate",
     {"--fps", "24", "--ray-length", "20@0", "--ray-length", "80@2"},
     {"--ray-length", "50"}},
    {"FractionalFrameRate",
     {"--fps", "30000/1001", "--ray-length", "20@0", "--ray-length", "80@2"},
     {"--ray-length", "50"}},
};

// The instantiation's prefix makes this suite "Cases/Keyframes", so the plain TEST further down
// can use the name Keyframes as a suite of its own.
class Keyframes : public testing::TestWithParam<KeyframeCase> {};

TEST_P(Keyframes, FrameOneIsTheInterpolatedValue) {
  const KeyframeCase& row = GetParam();
  ScratchDir dir;
  WriteInput(dir / "still.png", 0);
  std::vector<std::string> options = {"--frames", "0-2"};
  options.insert(options.end(), row.keyframes.begin(), row.keyframes.end());
  const cli_test::Result result = Render(dir, "still.png", "out.%02d.png", options);
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(Render(dir, "still.png", "expected.png", row.atFrameOne).status, 0);
  EXPECT_EQ(Pixels(dir / "out.01.png"), Pixels(dir / "expected.png"));
}

// The names become part of the test names, so they must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Keyframes, testing::ValuesIn(kKeyframes),
                         [](const auto& info) { return std::string(info.param.name); });

// Between keyframes the position is interpolated in full-resolution pixels
// and rounded to 16.16 once, in the third grid. Rounding each keyframe first
// and the interpolation again would hand on 8/3 as 174762 / 65536 instead
// of the nearest value 174763 / 65536; a float render shows the difference.
TEST(Keyframes, PositionBetweenKeyframesIsRoundedOnce) {
  ScratchDir dir;
  WriteInput(dir / "still.png", 0);
  // The output must stay in floating point: a step of 1/65536 in position could vanish when
  // rounded to 8 or 16 bits. The three renders share these options, so they differ in the center
  // alone.
  const std::vector<std::string> common = {"--depth", "32", "--resolution", "third"};
  // Frame 1 is a third of the way: 7 + (10 - 7) / 3 = 8. Rounding early would turn 7/3 and 10/3
  // into 152917 and 218453 in 1/65536 units, and a third of the way between them is 174762.33,
  // which rounds to 174762.
  std::vector<std::string> keyed = {"--frames", "0-3", "--center", "7,5@0", "--center", "10,5@3"};
  keyed.insert(keyed.end(), common.begin(), common.end());
  std::vector<std::string> exact = {"--center", "8,5"};
  exact.insert(exact.end(), common.begin(), common.end());
  // This is 8 - 2/65536. Divided by 3 for the third grid it is exactly 174762 / 65536, the value
  // that rounding twice would hand on.
  std::vector<std::string> twiceRounded = {"--center", "7.999969482421875,5"};
  twiceRounded.insert(twiceRounded.end(), common.begin(), common.end());

  ASSERT_EQ(Render(dir, "still.png", "keyed.#.exr", keyed).status, 0);
  ASSERT_EQ(Render(dir, "still.png", "exact.exr", exact).status, 0);
  ASSERT_EQ(Render(dir, "still.png", "twice.exr", twiceRounded).status, 0);
  EXPECT_EQ(Pixels(dir / "keyed.1.exr"), Pixels(dir / "exact.exr"));
  EXPECT_NE(Pixels(dir / "exact.exr"), Pixels(dir / "twice.exr")) << "the image shows 1/65536";
}

TEST(Sequence, PatternInputRendersEachFrame) {
  ScratchDir dir;
  for (int frame = 7; frame <= 9; ++frame) {
    // Seeds 0 to 2 give frames 7 to 9 different pictures, so reading the same input for each
    // frame, or in the wrong order, fails.
    WriteInput(dir / ("in." + std::to_string(frame) + ".png"), frame - 7);
  }
  // Input and output use different pattern styles on purpose of coverage: frame 7 reads in.7.png
  // and writes out.007.exr.
  const cli_test::Result result =
      Render(dir, "in.#.png", "out.%03d.exr", {"--frames", "7-9", "--ray-length", "70"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (int frame = 7; frame <= 9; ++frame) {
    const std::string number = std::to_string(frame);
    // single.exr is rewritten on each turn, so it has to be compared before the next frame's
    // render.
    ASSERT_EQ(Render(dir, "in." + number + ".png", "single.exr", {"--ray-length", "70"}).status, 0);
    EXPECT_EQ(Pixels(dir / ("out.00" + number + ".exr")), Pixels(dir / "single.exr")) << frame;
  }
}

// Padding wider than any frame number still gives each frame its own file.
TEST(Sequence, WidePatternsNameEveryFrame) {
  const std::string patterns[] = {"out." + std::string(40, '#') + ".png", "out.%040d.png"};
  for (const std::string& pattern : patterns) {
    // The directory's path depends on the process and test name, so both turns use the same one.
    // Declaring it inside the loop empties it between patterns; otherwise the first pattern's
    // files would satisfy the checks for the second.
    ScratchDir dir;
    WriteInput(dir / "still.png", 0);
    const cli_test::Result result = Render(dir, "still.png", pattern, {"--frames", "1-2"});
    ASSERT_EQ(result.status, 0) << pattern << ": " << result.err;
    for (const char* frame : {"1", "2"}) {
      // A width of 40 means 39 zeros and one digit. A name cut short before the digit would be the
      // same for both frames.
      EXPECT_TRUE(std::filesystem::exists(dir / ("out." + std::string(39, '0') + frame + ".png")))
          << pattern << " frame " << frame;
    }
  }
}

// Each frame is rendered and written at its own file's depth: a 16-bit frame
// after an 8-bit one keeps its 16 bits.
TEST(Sequence, EachFrameKeepsItsOwnDepth) {
  ScratchDir dir;
  WriteInput(dir / "in.1.png", 0);
  std::vector<std::uint16_t> deep;
  // The 960 samples climb in steps of 97 and wrap past 65535: i = 675 gives 65475 and i = 676
  // gives 36. Values such as 97 are not multiples of 257, so a pass through 8 bits would change
  // them.
  for (int i = 0; i < kWidth * kHeight * 4; ++i) deep.push_back(static_cast<std::uint16_t>(i * 97));
  cli_test::WriteFile(dir / "in.2.png", kWidth, kHeight, deep);
  const cli_test::Result result = Render(dir, "in.#.png", "out.#.png", {"--frames", "1-2"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* frame : {"1", "2"}) {
    const std::string single = std::string("single.") + frame + ".png";
    ASSERT_EQ(Render(dir, std::string("in.") + frame + ".png", single, {}).status, 0);
    const cli_test::FileImage got =
        cli_test::ReadFile(dir / ("out." + std::string(frame) + ".png"));
    EXPECT_EQ(got.header.format, cli_test::ReadFile(dir / single).header.format) << frame;
    EXPECT_EQ(got.samples, Pixels(dir / single)) << frame;
  }
  // The comparisons above would also hold if the sequence and the single render both fell to 8
  // bits; this pins the depth itself.
  EXPECT_EQ(cli_test::ReadFile(dir / "out.2.png").header.format, OIIO::TypeDesc::UINT16);
}

// With a single frame in the range, OUTPUT needs no frame number. The four '#' pad 5 to 0005 to
// find the input.
TEST(Sequence, OneFrameOfAPatternIntoOneFile) {
  ScratchDir dir;
  WriteInput(dir / "in.0005.png", 2);
  const cli_test::Result result = Render(dir, "in.####.png", "out.png", {"--frames", "5"});
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(Render(dir, "in.0005.png", "single.png", {}).status, 0);
  EXPECT_EQ(Pixels(dir / "out.png"), Pixels(dir / "single.png"));
}

// A '#' or '%' that is part of a name: an INPUT that exists is read as named
// when no --frames is given, and %# and %% name the characters in any name.
struct LiteralNameCase {
  const char* name;
  std::vector<std::string> inputs;   // files holding the test picture
  std::vector<std::string> args;     // INPUT OUTPUT [options], in the scratch directory
  std::vector<std::string> outputs;  // the files rendered
};
void PrintTo(const LiteralNameCase& row, std::ostream* os) { *os << row.name; }

// For example, "shot%#1 100%%.png" names "shot#1 100%.png", and in "take%#2.#.png" the first '#'
// is literal while the second becomes the frame number. In "out.%%d.png" the pair %% is taken
// first, leaving a plain d rather than a conversion.
const LiteralNameCase kLiteralNames[] = {
    {"ExistingInputWithHash", {"shot#1.png"}, {"shot#1.png", "out.png"}, {"out.png"}},
    {"ExistingInputWithPercent", {"p%d.png"}, {"p%d.png", "out.png"}, {"out.png"}},
    {"EscapedOutput", {"in.png"}, {"in.png", "shot%#1 100%%.png"}, {"shot#1 100%.png"}},
    {"EscapedInput", {"take#2.png"}, {"take%#2.png", "out.png"}, {"out.png"}},
    {"EscapesBesideAFrameNumber",
     {"take#2.1.png", "take#2.2.png"},
     {"take%#2.#.png", "out%%.%02d.png", "--frames", "1-2"},
     {"out%.01.png", "out%.02.png"}},
    {"EscapeBeforeAConversion", {"in.png"}, {"in.png", "out.%%d.png"}, {"out.%d.png"}},
};

class LiteralNames : public testing::TestWithParam<LiteralNameCase> {};

TEST_P(LiteralNames, NameTheFilesAsMeant) {
  const LiteralNameCase& row = GetParam();
  ScratchDir dir;
  WriteInput(dir / "still.png", 0);
  // Every input below is a copy of still.png, so this one render is the expected picture for each
  // output.
  ASSERT_EQ(Render(dir, "still.png", "single.png", {}).status, 0);
  for (const std::string& input : row.inputs) {
    std::filesystem::copy_file(dir / "still.png", dir / input);
  }
  // The first two entries are INPUT and OUTPUT, so a row must have at least two.
  std::vector<std::string> options(row.args.begin() + 2, row.args.end());
  const cli_test::Result result = Render(dir, row.args[0], row.args[1], options);
  ASSERT_EQ(result.status, 0) << result.err;
  // The whole listing is compared, so a file written under a misread name fails the test even when
  // the expected one is there too. Files() returns sorted names, hence the sort here.
  std::vector<std::string> expected = {"single.png", "still.png"};
  expected.insert(expected.end(), row.inputs.begin(), row.inputs.end());
  expected.insert(expected.end(), row.outputs.begin(), row.outputs.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.Files(), expected);
  for (const std::string& output : row.outputs) {
    EXPECT_EQ(Pixels(dir / output), Pixels(dir / "single.png")) << output;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LiteralNames, testing::ValuesIn(kLiteralNames),
                         [](const auto& info) { return std::string(info.param.name); });

// A rerun with --skip-existing leaves the frames already written as they are,
// without reading their inputs, and renders the rest: also the frames whose
// output is there but empty or unreadable, which it names.
struct SkipCase {
  const char* name;
  int first;
  // From frame `first` on, each frame's output before the render: '-' none,
  // 'F' a finished frame, 'E' an empty file, 'U' a file no one may read.
  const char* outputs;
  const char* note;  // stderr; "@" stands for the scratch directory
};
void PrintTo(const SkipCase& row, std::ostream* os) { *os << row.name; }

// Adjacent finished frames are noted as one run: "FF-F-F" gives 0-1, 3, 5. From -3, "FF-F-"
// finishes -3, -2 and 0, written "-3--2, 0". At most eight runs are expected before "...", though
// the count still covers all 11 frames. Notes on empty or unreadable files come before the
// summary, which is absent when no frame was skipped.
const SkipCase kSkips[] = {
    {"NoneExist", 0, "----", ""},
    {"SomeExist", 0, "FF-F-F",
     "solvane: note: skipped 4 of 6 frames whose OUTPUT file exists: 0-1, 3, 5\n"},
    {"AllExist", 0, "FFF",
     "solvane: note: every OUTPUT file exists already (frames 0-2): nothing to render\n"},
    {"NegativeFrames", -3, "FF-F-",
     "solvane: note: skipped 3 of 5 frames whose OUTPUT file exists: -3--2, 0\n"},
    {"ManyGapsNoteTheFirstRuns", 0, "F-F-F-F-F-F-F-F-F-F-F",
     "solvane: note: skipped 11 of 21 frames whose OUTPUT file exists: "
     "0, 2, 4, 6, 8, 10, 12, 14, ...\n"},
    {"EmptyIsRenderedAgain", 0, "FE-F",
     "solvane: note: OUTPUT '@/out.1.png' exists but it is empty: rendering frame 1 again\n"
     "solvane: note: skipped 2 of 4 frames whose OUTPUT file exists: 0, 3\n"},
    {"UnreadableIsRenderedAgain", 1, "UF",
     "solvane: note: OUTPUT '@/out.1.png' exists but it cannot be read (Permission denied): "
     "rendering frame 1 again\n"
     "solvane: note: skipped 1 of 2 frames whose OUTPUT file exists: 2\n"},
    {"NoneFinished", 0, "EE",
     "solvane: note: OUTPUT '@/out.0.png' exists but it is empty: rendering frame 0 again\n"
     "solvane: note: OUTPUT '@/out.1.png' exists but it is empty: rendering frame 1 again\n"},
};

// An empty note stays empty, which makes the caller's comparison demand a silent stderr.
std::string InDir(std::string text, const ScratchDir& dir) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, dir.path().string());
  }
  return text;
}

class SkipExisting : public testing::TestWithParam<SkipCase> {};

TEST_P(SkipExisting, RendersOnlyTheMissingFrames) {
  const SkipCase& row = GetParam();
  ScratchDir dir;
  WriteInput(dir / "still.png", 0);
  ASSERT_EQ(Render(dir, "still.png", "single.png", {"--ray-length", "70"}).status, 0);
  const auto Input = [](int frame) { return "in." + std::to_string(frame) + ".png"; };
  const auto Output = [](int frame) { return "out." + std::to_string(frame) + ".png"; };
  const std::string outputs = row.outputs;
  // The string's length sets the range: five characters from -3 end at -3 + 5 - 1 = 1.
  const int last = row.first + static_cast<int>(outputs.size()) - 1;
  for (int frame = row.first; frame <= last; ++frame) {
    const char before = outputs[static_cast<std::size_t>(frame - row.first)];
    // A finished frame's input may be gone: it is not read again.
    if (before == 'F') {
      // The text is no image, so the byte comparison at the end shows that the file was left
      // alone, and a render that tried to decode it would fail.
      std::ofstream(dir / Output(frame)) << "finished " << frame;
      continue;
    }
    std::filesystem::copy_file(dir / "still.png", dir / Input(frame));
    // Opening the stream creates the file, and nothing is written to it.
    if (before == 'E') std::ofstream(dir / Output(frame)).flush();
    if (before == 'U') {
      // The content goes in before the permissions are removed: the file must not be empty, or it
      // would count as the 'E' case, and afterwards an ordinary user could no longer open it.
      std::ofstream(dir / Output(frame)) << "unreadable " << frame;
      std::filesystem::permissions(dir / Output(frame), std::filesystem::perms::none);
    }
  }

  // Run is called directly because Render has no parameter for the environment. Under root, the
  // prefix is what makes the 'U' files unreadable to the command.
  const cli_test::Result result =
      cli_test::Run(dir,
                    {"render", dir / "in.#.png", dir / "out.#.png", "--frames",
                     std::to_string(row.first) + "-" + std::to_string(last), "--ray-length", "70",
                     "--skip-existing"},
                    cli_test::WithoutReadingEveryFile());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, InDir(row.note, dir));
  for (int frame = row.first; frame <= last; ++frame) {
    if (outputs[static_cast<std::size_t>(frame - row.first)] == 'F') {
      EXPECT_EQ(cli_test::Slurp(dir / Output(frame)), "finished " + std::to_string(frame));
    } else {
      EXPECT_EQ(Pixels(dir / Output(frame)), Pixels(dir / "single.png")) << frame;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SkipExisting, testing::ValuesIn(kSkips),
                         [](const auto& info) { return std::string(info.param.name); });

// Outputs are looked for as the render reaches them: over the longest range
// the first frames are rendered at once (a frame that cannot be written ends
// the render after them).
TEST(SkipExisting, TheFirstFrameStartsAtOnceWhateverTheRange) {
  ScratchDir dir;
  WriteInput(dir / "still.png", 0);
  std::ofstream(dir / "out.2.png") << "finished 2";
  // A directory in the output's place cannot be written as a file, so the render stops at frame 4
  // instead of going on through the range.
  std::filesystem::create_directory(dir / "out.4.png");
  const cli_test::Result result =
      Render(dir, "still.png", "out.#.png", {"--frames", "1-2147483647", "--skip-existing"});
  EXPECT_EQ(result.status, 1);
  // Position 0 means that stderr starts with this error, with no note about skipped frames ahead
  // of it.
  EXPECT_EQ(result.err.find("solvane: cannot write '" + (dir / "out.4.png") + "'"), 0)
      << result.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out.1.png"));
  EXPECT_EQ(cli_test::Slurp(dir / "out.2.png"), "finished 2");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out.3.png"));
  // The full listing also shows that no frame after the fourth was written and that the failed one
  // left no partial file.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"out.1.png", "out.2.png", "out.3.png",
                                                   "out.4.png", "still.png"}));
}

}  // namespace
