// The progress lines and the note before a long render, on a clock of the
// test's own: what each says at each moment, on a terminal and in a log.
#include "progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "render_cost.h"

namespace {

// One moment of a render: what happens, and the line it shows ("" for none).
struct Step {
  double seconds;
  enum { kStart, kRows, kEnd } what;
  A_long a = 0, b = 0;  // kStart: position, frame; kRows: done, total
  const char* shown = "";
};

struct ProgressCase {
  const char* name;
  bool terminal;
  std::size_t frameCount;
  std::vector<Step> steps;
};
// googletest prints a failing row through this; its default would dump the struct's bytes.
void PrintTo(const ProgressCase& row, std::ostream* os) { *os << row.name; }

// Progress counts whole frames plus the finished share of the current one. At 2 s, 540 of 1080
// rows in the first of two frames make 0.5 frames: that is 25%, 0.5 / 2 s is 0.25 frames/s, and
// the other 1.5 frames need 6 s. Percentages are cut, so 2 of 3 frames show 66%, but seconds are
// rounded, so 2.5 s shows as 0:03. At 0 s there is no rate yet, and the line stops after the
// elapsed time. In the long log, the rows at 21 s stay silent because the last line came at 12 s.
const ProgressCase kProgress[] = {
    {"TerminalEveryReport",
     true,
     2,
     {{0, Step::kStart, 0, 1, "solvane: frame 1 (1 of 2): 0%, 0:00 elapsed"},
      {2, Step::kRows, 540, 1080,
       "solvane: frame 1 (1 of 2), rows 540 of 1080: 25%, 0.25 frames/s, 0:02 elapsed, about "
       "0:06 left"},
      {4, Step::kEnd},
      {4, Step::kStart, 1, 2,
       "solvane: frame 2 (2 of 2): 50%, 0.25 frames/s, 0:04 elapsed, about 0:04 left"},
      {5, Step::kRows, 1080, 1080,
       "solvane: frame 2 (2 of 2), rows 1080 of 1080: 100%, 0.4 frames/s, 0:05 elapsed, about "
       "0:00 left"},
      {5, Step::kEnd}}},
    {"OneFrameOnATerminal",
     true,
     1,
     {{0, Step::kStart, 0, 1001, "solvane: frame 1001: 0%, 0:00 elapsed"},
      {3, Step::kRows, 1, 3,
       "solvane: frame 1001, rows 1 of 3: 33%, 0.11 frames/s, 0:03 elapsed, about 0:06 left"}}},
    {"LogLinePerFrame",
     false,
     3,
     {{0, Step::kStart, 0, 7},
      {0.5, Step::kRows, 500, 1000},
      {1, Step::kEnd, 0, 0,
       "solvane: frame 7 (1 of 3) rendered: 33%, 1 frames/s, 0:01 elapsed, about 0:02 left"},
      {1, Step::kStart, 1, 8},
      {2.5, Step::kEnd, 0, 0,
       "solvane: frame 8 (2 of 3) rendered: 66%, 0.8 frames/s, 0:03 elapsed, about 0:01 left"}}},
    // Within a long frame a log takes a line at most every ten seconds.
    {"LogOfALongFrame",
     false,
     2,
     {{0, Step::kStart, 0, 0},
      {5, Step::kRows, 100, 1000},
      {12, Step::kRows, 300, 1000,
       "solvane: frame 0 (1 of 2), rows 300 of 1000: 15%, 0.025 frames/s, 0:12 elapsed, about "
       "1:08 left"},
      {21, Step::kRows, 600, 1000},
      {40, Step::kEnd, 0, 0,
       "solvane: frame 0 (1 of 2) rendered: 50%, 0.025 frames/s, 0:40 elapsed, about 0:40 left"},
      {40, Step::kStart, 1, 1},
      {4000, Step::kRows, 500, 1000,
       "solvane: frame 1 (2 of 2), rows 500 of 1000: 75%, 0.00038 frames/s, 1:06:40 elapsed, "
       "about 22:13 left"}}},
};

class ProgressLines : public testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLines, SayWhereTheRenderStands) {
  const ProgressCase& row = GetParam();
  double now = 0.0;
  std::vector<std::string> shown;
  int cleared = 0;
  {
    // Lives in a scope of its own so that it is destroyed before cleared is checked; the variables
    // its callbacks refer to outlive it.
    cli::Progress progress(
        row.frameCount,
        cli::ProgressOutput{row.terminal, [&](std::string_view line) { shown.emplace_back(line); },
                            [&] { ++cleared; }, [&] { return now; }});
    for (const Step& step : row.steps) {
      // The clock is moved first, since the call that follows reads it.
      now = step.seconds;
      const std::size_t before = shown.size();
      if (step.what == Step::kStart) progress.StartFrame(step.a, step.b);
      if (step.what == Step::kRows) progress.Rows(step.a, step.b);
      if (step.what == Step::kEnd) progress.EndFrame();
      if (*step.shown == '\0') {
        // The message is built only on failure, when a line was added, so back() has something to
        // return.
        EXPECT_EQ(shown.size(), before) << "at " << step.seconds << " s: " << shown.back();
      } else {
        ASSERT_EQ(shown.size(), before + 1) << "at " << step.seconds << " s";
        EXPECT_EQ(shown.back(), step.shown);
      }
    }
  }
  // A terminal is cleared once in the whole run, even in OneFrameOnATerminal, which never ends its
  // frame; a log is never cleared.
  EXPECT_EQ(cleared, row.terminal ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressLines, testing::ValuesIn(kProgress),
                         [](const auto& info) { return std::string(info.param.name); });

// The module's samples, counted pixel by pixel as its kernels count them.
double CountedSamples(const PF_LRect& area, const cli::RaySettings& rays) {
  double samples = 0.0;
  for (A_long y = area.top; y < area.bottom; ++y) {
    for (A_long x = area.left; x < area.right; ++x) {
      const double distance = std::hypot(x - rays.centerX, y - rays.centerY);
      // At the top left pixel of DefaultFrame the distance is 275.4; times 50 x 0.005 x 0.71 that
      // is 48.9, so 48 + 2 samples. The pixel at the centre still takes 2, and the sign of the ray
      // length has no effect.
      samples += std::floor(distance * std::abs(rays.rayLength) * 0.005 * rays.density) + 2.0;
    }
  }
  return samples;
}

struct SamplesCase {
  const char* name;
  PF_LRect area;
  cli::RaySettings rays;
};
void PrintTo(const SamplesCase& row, std::ostream* os) { *os << row.name; }

// The rows put the centre inside the area, on its corner and outside it, and include a negative
// ray length and an area with negative coordinates.
const SamplesCase kSamples[] = {
    {"DefaultFrame", {0, 0, 480, 270}, {240, 135, 50, 0.71}},
    {"CenterInTheCorner", {0, 0, 480, 270}, {0, 0, 120, 0.71}},
    {"AroundTheLayer", {-300, -200, 780, 470}, {240, 135, -400, 1.0}},
    {"Draft", {0, 0, 333, 77}, {-50, 900, 1000, 0.33}},
};

class Samples : public testing::TestWithParam<SamplesCase> {};

TEST_P(Samples, EstimateIsWithinAPercentOfTheCount) {
  const SamplesCase& row = GetParam();
  const double counted = CountedSamples(row.area, row.rays);
  // The tolerance is a share of the exact count, because the counts differ widely in size from row
  // to row.
  EXPECT_NEAR(cli::EstimatedSamples(row.area, row.rays), counted, counted * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cases, Samples, testing::ValuesIn(kSamples),
                         [](const auto& info) { return std::string(info.param.name); });

struct NoteCase {
  const char* name;
  // In order: the layer, the area rendered, the rays, whether the extent is full, the threads and
  // the number of frames.
  cli::FrameCost frame;
  const char* note;  // nullptr: none
};
void PrintTo(const NoteCase& row, std::ostream* os) { *os << row.name; }

constexpr PF_LRect k1080p{0, 0, 1920, 1080};

// The first row's area is 2.5 times the layer on each side, with rays up to 2.5 times as long, so
// 2.5 cubed, 15.6, times the samples. On the small layer the samples a pixel takes whatever its
// distance weigh more, which brings the ratio down to 15.4. FullExtentNearTheLayer, at 1.25 cubed
// or about twice the samples, draws no note. Threads do not count in full: the same 582 billion
// samples take 1.6 h on one and 8 min on sixteen, about a twelfth of the time.
const NoteCase kNotes[] = {
    // A 1080p layer at --ray-length 120 --center 0,0: on one thread 194 s were
    // measured, against 6 s at layer extent.
    {"FullExtentFarBeyondTheLayer",
     {k1080p, {0, 0, 4800, 2700}, {0, 0, 120, 0.71}, true, 1, 1},
     "--extent full makes this frame 4800x2700 pixels and 15.6 times the layer's samples; expect "
     "about 3 min (a rough estimate)"},
    {"FullExtentOfASequence",
     {k1080p, {0, 0, 4800, 2700}, {0, 0, 120, 0.71}, true, 16, 48},
     "--extent full makes each frame 4800x2700 pixels and 15.6 times the layer's samples; expect "
     "about 13 s a frame (a rough estimate)"},
    {"FullExtentOfAQuickFrame",
     {{0, 0, 192, 108}, {0, 0, 480, 270}, {0, 0, 120, 0.71}, true, 16, 1},
     "--extent full makes this frame 480x270 pixels and 15.4 times the layer's samples; expect "
     "under a second (a rough estimate)"},
    {"FullExtentNearTheLayer",
     {k1080p, {-240, -135, 2160, 1215}, {960, 540, 50, 0.71}, true, 1, 1},
     nullptr},
    {"LayerExtentAtTheDefaults", {k1080p, k1080p, {960, 540, 50, 0.71}, false, 1, 1}, nullptr},
    {"BeyondTheBudget",
     {{0, 0, 8000, 6000}, {0, 0, 8000, 6000}, {4000, 3000, 900, 1.0}, false, 16, 1},
     "--ray-length 900 over 8000x6000 pixels makes about 582 billion samples; expect about "
     "8 min (a rough estimate)"},
    {"BeyondTheBudgetEachFrame",
     {{0, 0, 8000, 6000}, {0, 0, 8000, 6000}, {4000, 3000, -900, 1.0}, false, 1, 2},
     "--ray-length -900 over 8000x6000 pixels makes about 582 billion samples a frame; expect "
     "about 1.6 h a frame (a rough estimate)"},
    {"JustWithinTheBudget",
     {{0, 0, 3840, 2160}, {0, 0, 3840, 2160}, {1920, 1080, 200, 0.71}, false, 1, 1},
     nullptr},
};

class LargeRenderNotes : public testing::TestWithParam<NoteCase> {};

TEST_P(LargeRenderNotes, NameWhatMakesTheFrameLarge) {
  const NoteCase& row = GetParam();
  const std::optional<std::string> note = cli::LargeRenderNote(row.frame);
  if (row.note) {
    // A missing note fails as a text mismatch instead of reading an empty optional.
    EXPECT_EQ(note.value_or("(none)"), row.note);
  } else {
    EXPECT_FALSE(note) << *note;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeRenderNotes, testing::ValuesIn(kNotes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
