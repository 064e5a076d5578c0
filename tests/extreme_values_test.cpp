// Parameters and worlds at the ends of their ranges, rendered to completion at
// every depth: the command succeeds, one thread and several give the same
// bytes, the output lies where it should, and no value is garbage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "effect_driver.h"
#include "entry.h"
#include "host_test_support.h"

namespace {

using host_test::FrameParams;

// The ends of the 16.16 point range, in layer pixels.
constexpr double kPointMin = -32768.0;
constexpr double kPointMax = 32767.0 + 65535.0 / 65536.0;

enum class Request {
  kLayer,    // the layer's rectangle
  kPlane,    // everything the effect can produce
  kEmpty,    // after a pre-render of the layer, a Smart Render of nothing
  kClassic,  // the classic render, which has no request
};

enum class Expect {
  kDefined,     // nothing beyond valid values
  kLight,       // some pixel has alpha
  kFullBright,  // some colour channel reaches the depth's maximum (above 1 in float)
  kCleared,     // every byte 0, also where the host left something
};

struct Extreme {
  const char* name;
  A_long width = 32, height = 24;
  FrameParams params = {};
  Request request = Request::kLayer;
  // The output world's rectangle; none: the layer's.
  std::optional<PF_LRect> output = std::nullopt;
  A_long originX = 0, originY = 0;  // the input world's origin
  Expect expect = Expect::kLight;
};

void PrintTo(const Extreme& row, std::ostream* os) { *os << row.name; }

FrameParams Centered(double rayLength, A_long burst) {
  return {.centerX = 16.0, .centerY = 12.0, .rayLength = rayLength, .burst = burst};
}

FrameParams AtCorner(double x, double y) { return {.centerX = x, .centerY = y}; }

const Extreme kExtremes[] = {
    {.name = "RayLengthMinusThousandStraight", .params = Centered(-1000.0, 1)},
    {.name = "RayLengthMinusThousandFade", .params = Centered(-1000.0, 2)},
    {.name = "RayLengthMinusThousandCenter", .params = Centered(-1000.0, 3)},
    {.name = "RayLengthThousandStraight", .params = Centered(1000.0, 1)},
    {.name = "RayLengthThousandFade", .params = Centered(1000.0, 2)},
    {.name = "RayLengthThousandCenter", .params = Centered(1000.0, 3)},
    {.name = "RayLengthThousandClassic",
     .params = Centered(1000.0, 1),
     .request = Request::kClassic},
    {.name = "RayLengthMinusThousandSetColor",
     .params =
         {.centerX = 5.0, .centerY = 20.0, .rayLength = -1000.0, .burst = 1, .setColor = true}},
    {.name = "IntensityMax",
     .params = {.centerX = 16.0, .centerY = 12.0, .intensity = 30000.0},
     .expect = Expect::kFullBright},
    {.name = "IntensityMaxRayLengthThousand",
     .params = {.centerX = 3.0, .centerY = 4.0, .intensity = 30000.0, .rayLength = 1000.0},
     .expect = Expect::kFullBright},
    {.name = "CenterTopLeftEnd", .params = AtCorner(kPointMin, kPointMin)},
    {.name = "CenterTopRightEnd", .params = AtCorner(kPointMax, kPointMin)},
    {.name = "CenterBottomLeftEnd", .params = AtCorner(kPointMin, kPointMax)},
    {.name = "CenterBottomRightEnd", .params = AtCorner(kPointMax, kPointMax)},
    // A ray this long lies almost wholly beyond the layer and averages to
    // less than one 8-bit step.
    {.name = "CenterAtAnEndRayLengthMinusThousand",
     .params = {.centerX = kPointMax, .centerY = kPointMin, .rayLength = -1000.0, .burst = 1},
     .expect = Expect::kDefined},
    {.name = "CenterAtAnEndClassic",
     .params = AtCorner(kPointMin, kPointMax),
     .request = Request::kClassic},
    {.name = "OnePixel", .width = 1, .height = 1},
    {.name = "OnePixelCenterMode",
     .width = 1,
     .height = 1,
     .params = {.centerX = 0.5, .centerY = 0.5, .burst = 3}},
    {.name = "OnePixelClassic", .width = 1, .height = 1, .request = Request::kClassic},
    // The effect reaches at most 7500 pixels to each side of the input's
    // middle, so a layer this wide is rendered around its middle only.
    {.name = "ThirtyThousandByOne",
     .width = 30000,
     .height = 1,
     .params = {.centerX = 15000.0, .centerY = 0.5, .rayLength = 10.0},
     .output = PF_LRect{7500, 0, 22500, 1}},
    {.name = "ThirtyThousandByOneClassic",
     .width = 30000,
     .height = 1,
     .params = {.centerX = 29000.0, .centerY = 0.0, .rayLength = 1.0},
     .request = Request::kClassic},
    {.name = "EmptyRequest",
     .params = Centered(50.0, 2),
     .request = Request::kEmpty,
     .expect = Expect::kCleared},
    // Every edge twice as far from the Center: the output starts left of and
    // above the layer.
    {.name = "OutputAtNegativeOrigin",
     .params = Centered(100.0, 1),
     .request = Request::kPlane,
     .output = PF_LRect{-16, -12, 48, 36}},
    {.name = "InputAtNegativeOrigin",
     .params = {.centerX = -3.0, .centerY = -2.0, .rayLength = 80.0},
     .originX = -7,
     .originY = -5},
    {.name = "BothAtNegativeOrigins",
     .params = Centered(100.0, 3),
     .request = Request::kPlane,
     .output = PF_LRect{-5, -4, 37, 28},
     .originX = -9,
     .originY = -6},
};

struct Rendered {
  PF_Err err;
  sim::World output;
};

Rendered RenderExtreme(const Extreme& row, sim::Depth depth, int threads) {
  const sim::World layer =
      host_test::PatternLayer(depth, row.width, row.height, true, row.originX, row.originY);
  sim::Host host;
  host.SetThreads(threads);
  sim::Effect effect(host, MainEntry);
  EXPECT_EQ(effect.ParamsSetup(), PF_Err_NONE);
  host_test::SetFrameParams(host, row.params);
  sim::FrameSettings settings = host_test::AtDepth(depth);
  Rendered rendered{PF_Err_NONE, {}};
  switch (row.request) {
    case Request::kClassic:
      rendered.err = effect.ClassicRender(layer, settings, &rendered.output);
      break;
    case Request::kPlane:
      settings.request = PF_LRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
      [[fallthrough]];
    case Request::kLayer:
      rendered.err = effect.SmartRender(layer, settings, &rendered.output);
      break;
    case Request::kEmpty: {
      host.SetLayer(&layer);
      host.SetOutputDepth(depth);
      host.InData()->width = row.width;
      host.InData()->height = row.height;
      rendered.err = effect.Call(PF_Cmd_SMART_PRE_RENDER, nullptr,
                                 host.PreRenderExtra({0, 0, row.width, row.height}));
      PF_SmartRenderExtra* extra = host.SmartRenderExtra({5, 5, 5, 9});
      host_test::Paint(*host.Output(), std::byte{0xAB});
      if (rendered.err == PF_Err_NONE) {
        rendered.err = effect.Call(PF_Cmd_SMART_RENDER, nullptr, extra);
      }
      rendered.output = *host.Output();
      host.SetLayer(nullptr);
      break;
    }
  }
  return rendered;
}

// What a pixel may hold at its depth; NaN or a 16-bit channel above 32768 is
// garbage.
template <typename Pixel>
struct Channels;
template <>
struct Channels<PF_Pixel> {
  static bool Valid(A_u_char) { return true; }
  static bool Full(A_u_char c) { return c == 255; }
};
template <>
struct Channels<PF_Pixel16> {
  static bool Valid(A_u_short c) { return c <= 32768; }
  static bool Full(A_u_short c) { return c == 32768; }
};
template <>
struct Channels<PF_PixelFloat> {
  static bool Valid(PF_FpShort c) { return std::isfinite(c); }
  static bool Full(PF_FpShort c) { return c > 1.0f; }
};

struct Survey {
  bool valid = true, light = false, fullBright = false;
};

template <typename Pixel>
Survey SurveyOf(const sim::World& world) {
  using C = Channels<Pixel>;
  Survey survey;
  for (A_long y = 0; y < world.height(); ++y) {
    for (A_long x = 0; x < world.width(); ++x) {
      const Pixel& p = world.At<Pixel>(x, y);
      survey.valid = survey.valid && C::Valid(p.alpha);
      for (const auto c : {p.red, p.green, p.blue}) {
        survey.valid = survey.valid && C::Valid(c);
        survey.fullBright = survey.fullBright || C::Full(c);
      }
      survey.light = survey.light || p.alpha != 0;
    }
  }
  return survey;
}

Survey SurveyOf(const sim::World& world) {
  return sim::WithPixelType(
      world.depth(), [&](auto pixel) { return SurveyOf<typename decltype(pixel)::type>(world); });
}

bool AllZero(const sim::World& world) {
  for (const std::byte b : world.Bytes()) {
    if (b != std::byte{0}) return false;
  }
  return true;
}

struct AtDepth {
  sim::Depth depth;
};

void PrintTo(const AtDepth& at, std::ostream* os) { *os << host_test::DepthName(at.depth); }

class ExtremeValuesTest : public testing::TestWithParam<std::tuple<Extreme, AtDepth>> {};

TEST_P(ExtremeValuesTest, RendersToCompletionWithDefinedResults) {
  const Extreme& row = std::get<0>(GetParam());
  const sim::Depth depth = std::get<1>(GetParam()).depth;
  const Rendered one = RenderExtreme(row, depth, 1);
  const Rendered many = RenderExtreme(row, depth, 4);
  ASSERT_EQ(one.err, PF_Err_NONE);
  ASSERT_EQ(many.err, PF_Err_NONE);
  EXPECT_TRUE(host_test::SameBytes(one.output, many.output));

  const PF_EffectWorld& out = *one.output.get();
  const PF_LRect expected = row.output.value_or(PF_LRect{0, 0, row.width, row.height});
  EXPECT_EQ(out.origin_x, expected.left);
  EXPECT_EQ(out.origin_y, expected.top);
  EXPECT_EQ(out.width, expected.right - expected.left);
  EXPECT_EQ(out.height, expected.bottom - expected.top);

  const Survey survey = SurveyOf(one.output);
  EXPECT_TRUE(survey.valid);
  switch (row.expect) {
    case Expect::kDefined:
      break;
    case Expect::kLight:
      EXPECT_TRUE(survey.light);
      break;
    case Expect::kFullBright:
      EXPECT_TRUE(survey.fullBright);
      break;
    case Expect::kCleared:
      EXPECT_GT(one.output.Bytes().size(), 0u);
      EXPECT_TRUE(AllZero(one.output));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Extremes, ExtremeValuesTest,
                         testing::Combine(testing::ValuesIn(kExtremes),
                                          testing::Values(AtDepth{sim::Depth::k8},
                                                          AtDepth{sim::Depth::k16},
                                                          AtDepth{sim::Depth::kFloat})),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  host_test::DepthName(std::get<1>(info.param).depth);
                         });

}  // namespace
