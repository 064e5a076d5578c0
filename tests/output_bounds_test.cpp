/*
 * Feeds rows of literal inputs to two rectangle functions and compares the integer results edge by
 * edge. ExpandBounds takes a layer rectangle, an input rectangle, a Center, a ray length and a
 * burst mode and gives the area the rays can reach; ClampToBounds then fits a requested rectangle
 * into such an area. Rows of the first table that carry a request chain the two calls, while the
 * second table drives the clamp alone. The tests share no changing state, so a further situation
 * is covered by adding a row.
 */
#include "output_bounds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>

// This operator and the PrintTo below it sit outside the unnamed namespace because googletest
// finds them by argument type, and PF_LRect is a global type. Moved inside, they would not be seen
// from the library's templates.
bool operator==(const PF_LRect& a, const PF_LRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
void PrintTo(const PF_LRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The far ends of the Center's range: point values of INT32_MAX and INT32_MIN.
constexpr double kFarPositive = 2147483647.0 / 65536.0;
// Dividing by 65536 undoes the 16.16 fixed-point form: the first value is just under 32768, this
// one exactly -32768.
constexpr double kFarNegative = -2147483648.0 / 65536.0;
// Edges this far out overflow 32 bits when two of them are added, so the midpoint of a rectangle
// ending here needs a wider sum.
constexpr A_long kMax = INT32_MAX;
constexpr A_long kMin = INT32_MIN;

struct BoundsCase {
  const char* name;
  PF_LRect layerRect;
  std::optional<PF_LRect> inputRect{};  // the layer's rectangle when absent
  double centerX, centerY;
  double rayLength;
  BurstMode burst;
  PF_LRect expected;
  // Optional second step: a rectangle to clamp to the computed bounds. A row that sets it must set
  // expectedResult too, because the test dereferences that one without a check.
  std::optional<PF_LRect> request{};
  std::optional<PF_LRect> expectedResult{};
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }

constexpr PF_LRect kSmall{0, 0, 1000, 500};
constexpr PF_LRect kFullHd{0, 0, 1920, 1080};

// The expected edges fit a scale about the Center, cut toward zero. In FadeFrame 1 / (1 - 30 /
// 200) is about 1.176, so the left edge, 300 from the Center, moves out by 52.9 and gives -52.
// StraightGrowsTowardCenterOutside has 1 / (1 + 50 / 200) = 0.8, which takes the right edge from
// 1920 to 2016. In the CenterLongest rows the factor stops at 5: 960 - 5 * 960 = -3840. Results
// also stay within 7500 of the input rectangle's midpoint on each axis: 960 - 7500 = -6540.
const BoundsCase kCases[] = {
    {"FadeFrame",
     kSmall,
     {},
     300.0,
     200.0,
     30.0,
     BurstMode::Fade,
     {-52, -35, 1123, 552},
     PF_LRect{-100, -50, 600, 400},
     PF_LRect{-52, -35, 600, 400}},
    {"CenterModeFrame",
     kSmall,
     {},
     300.5,
     200.25,
     -120.0,
     BurstMode::Center,
     {-128, -85, 1299, 628}},
    {"RayLengthZeroStraight", kSmall, {}, 300.0, 200.0, 0.0, BurstMode::Straight, kSmall},
    {"RayLengthZeroFade", kSmall, {}, 300.0, 200.0, 0.0, BurstMode::Fade, kSmall},
    {"RayLengthZeroCenter", kSmall, {}, 300.0, 200.0, 0.0, BurstMode::Center, kSmall},
    {"StraightShrinksTowardCenterInside",
     kFullHd,
     {},
     960.0,
     540.0,
     -50.0,
     BurstMode::Straight,
     kFullHd},
    {"FadeShrinksTowardCenterInside", kFullHd, {}, 960.0, 540.0, -50.0, BurstMode::Fade, kFullHd},
    {"StraightGrowsTowardCenterOutside",
     kFullHd,
     {},
     2400.0,
     540.0,
     -50.0,
     BurstMode::Straight,
     {0, 0, 2016, 1080}},
    {"FadeLongestRayMeetsSpanLimits",
     kFullHd,
     {},
     960.0,
     540.0,
     1000.0,
     BurstMode::Fade,
     {-6540, -6960, 8460, 8040}},
    {"CenterLongestRayCapsFactor",
     kFullHd,
     {},
     960.0,
     540.0,
     1000.0,
     BurstMode::Center,
     {-3840, -2160, 5760, 3240}},
    {"CenterLongestNegativeRayCapsFactor",
     kFullHd,
     {},
     960.0,
     540.0,
     -1000.0,
     BurstMode::Center,
     {-3840, -2160, 5760, 3240}},
    {"WideLayerMeetsHorizontalLimit",
     {0, 0, 16000, 400},
     {},
     8000.0,
     200.0,
     10.0,
     BurstMode::Straight,
     {500, -10, 15500, 410},
     PF_LRect{0, 0, 16000, 400},
     PF_LRect{500, 0, 15500, 400}},
    {"SpanOfExactly15000IsKept",
     {0, 0, 15000, 15000},
     {},
     0.0,
     0.0,
     0.0,
     BurstMode::Fade,
     {0, 0, 15000, 15000}},
    {"SpanOf15001IsLimited",
     {0, 0, 15001, 15001},
     {},
     0.0,
     0.0,
     0.0,
     BurstMode::Fade,
     {0, 0, 15000, 15000}},
    {"EmptyLayer",
     {0, 0, 0, 0},
     {},
     10.0,
     10.0,
     50.0,
     BurstMode::Straight,
     {-3, -3, -3, -3},
     PF_LRect{0, 0, 100, 100},
     PF_LRect{-3, -3, -3, -3}},
    {"NegativeOddMidpointRoundsTowardZero",
     {-20000, 0, 20000, 10},
     PF_LRect{-3, 0, 0, 10},
     0.0,
     0.0,
     0.0,
     BurstMode::Fade,
     {-7501, 0, 7499, 10}},
    {"FarCenterLongestRay",
     kFullHd,
     {},
     kFarPositive,
     kFarNegative,
     1000.0,
     BurstMode::Fade,
     {-6540, 0, 1920, 8040}},
    {"FarCenterCenterMode",
     kFullHd,
     {},
     kFarNegative,
     kFarPositive,
     1000.0,
     BurstMode::Center,
     {-6540, -6960, 8460, 8040}},
    {"RayBeyondRangeSaturatesEdges",
     kFullHd,
     {},
     960.0,
     540.0,
     1e9,
     BurstMode::Fade,
     {-6540, -6960, 8460, 8040}},
    {"WholeRangeLayer",
     {kMin, kMin, kMax, kMax},
     {},
     0.0,
     0.0,
     0.0,
     BurstMode::Fade,
     {-7500, -7500, 7500, 7500}},
    {"InputAtTopOfRange",
     {kMax - 20000, 0, kMax, 10},
     PF_LRect{kMax - 10, 0, kMax, 10},
     0.0,
     0.0,
     0.0,
     BurstMode::Fade,
     {kMax - 7505, 0, kMax, 10}},
    {"NaNCenterKeepsLayer", kSmall, {}, kNaN, kNaN, 50.0, BurstMode::Fade, kSmall},
    {"NaNCenterCenterModeKeepsLayer", kSmall, {}, kNaN, kNaN, 50.0, BurstMode::Center, kSmall},
    {"InfiniteCenterKeepsLayer", kSmall, {}, kInf, -kInf, 50.0, BurstMode::Fade, kSmall},
    {"InfiniteCenterCenterModeKeepsLayer",
     kSmall,
     {},
     -kInf,
     kInf,
     50.0,
     BurstMode::Center,
     kSmall},
    {"NaNRayLengthFade", kSmall, {}, 300.0, 200.0, kNaN, BurstMode::Fade, kSmall},
    {"NaNRayLengthCenterMode",
     kSmall,
     {},
     300.0,
     200.0,
     kNaN,
     BurstMode::Center,
     {-1200, -800, 3800, 1700}},
    {"InfiniteRayLengthFade",
     kSmall,
     {},
     300.0,
     200.0,
     kInf,
     BurstMode::Fade,
     {-7000, -7250, 8000, 7750}},
    {"InfiniteRayThroughEdgeAtCenter",
     kSmall,
     {},
     0.0,
     0.0,
     kInf,
     BurstMode::Fade,
     {0, 0, 8000, 7750}},
    {"NegativeInfiniteRayLengthFade", kSmall, {}, 300.0, 200.0, -kInf, BurstMode::Fade, kSmall},
    {"InfiniteRayLengthCenterMode",
     kSmall,
     {},
     300.0,
     200.0,
     kInf,
     BurstMode::Center,
     {-1200, -800, 3800, 1700}},
};

class ExpandBoundsTest : public testing::TestWithParam<BoundsCase> {};

// Non-finite numbers have fixed results: a NaN or infinite Center keeps the layer, while a NaN ray
// length keeps it in Fade but gives the full factor of 5 in Center mode. An empty layer stays
// empty but still moves: with the Center at (10, 10) and a ray of 50, its edges shift by -3.33 and
// land on -3.
TEST_P(ExpandBoundsTest, ReachOfTheRays) {
  const BoundsCase& c = GetParam();
  // The input rectangle places the limiting window, not the layer. An input from -3 to 0 has its
  // midpoint at -1.5, cut to -1, so a layer 40000 wide is limited to -7501 through 7499.
  const PF_LRect bounds = ExpandBounds(c.layerRect, c.inputRect.value_or(c.layerRect), c.centerX,
                                       c.centerY, c.rayLength, c.burst);
  EXPECT_EQ(bounds, c.expected);
  if (c.request) {
    EXPECT_EQ(ClampToBounds(*c.request, bounds), *c.expectedResult);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpandBoundsTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ClampCase {
  const char* name;
  PF_LRect request;
  PF_LRect bounds;
  PF_LRect expected;
};

void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

// Each edge is clamped on its own, so a request wholly outside collapses onto the nearest border
// instead of sliding in at its old size: 150 to 170 against 0 to 100 becomes 100 to 100. Empty or
// inverted bounds come back as they are.
const ClampCase kClampCases[] = {
    {"Inside", {10, 20, 30, 40}, {0, 0, 100, 100}, {10, 20, 30, 40}},
    {"BelowAndAbove", {-50, -60, 150, 160}, {0, 0, 100, 100}, {0, 0, 100, 100}},
    {"EntirelyLeftAndAbove", {-50, -60, -10, -20}, {0, 0, 100, 100}, {0, 0, 0, 0}},
    {"EntirelyRightAndBelow", {150, 160, 170, 180}, {0, 0, 100, 100}, {100, 100, 100, 100}},
    {"EmptyBoundsAreReturned", {0, 0, 100, 100}, {5, 5, 5, 50}, {5, 5, 5, 50}},
    {"InvertedBoundsAreReturned", {0, 0, 100, 100}, {50, 0, 10, 100}, {50, 0, 10, 100}},
};

class ClampToBoundsTest : public testing::TestWithParam<ClampCase> {};

TEST_P(ClampToBoundsTest, EdgesClampedIntoBounds) {
  const ClampCase& c = GetParam();
  EXPECT_EQ(ClampToBounds(c.request, c.bounds), c.expected);
}

// The row name becomes part of the test name, so it must be unique within the table and use only
// characters googletest accepts there.
INSTANTIATE_TEST_SUITE_P(Cases, ClampToBoundsTest, testing::ValuesIn(kClampCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
