// The threshold before the rays by property at every depth: the ramp itself,
// each pixel thresholded, and frames rendered through the module as every
// front end renders them. A threshold of 0 changes no byte; pixels at or
// above it pass unchanged, those below its knee send nothing; and the rays
// of a thresholded opaque frame, screened onto it, leave its dark parts as
// they were.
#include "threshold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effect_session.h"
#include "frame_renderer.h"
#include "picture_test_support.h"
#include "sample_conversion.h"

namespace {

using cli::CompositeMode;
using cli::kThresholdKnee;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Ramp {
  const char* name;
  double luminance, threshold, ramp;
};
const Ramp kRamps[] = {
    {"at the threshold", 0.5, 0.5, 1.0},
    {"above it", 0.75, 0.5, 1.0},
    {"float above 1", 7.0, 1.0, 1.0},
    {"at the knee's foot", 0.5 - kThresholdKnee, 0.5, 0.0},
    {"below the foot", 0.1, 0.5, 0.0},
    {"half way down the knee", 0.5 - kThresholdKnee / 2, 0.5, 0.5},
    {"a quarter from the foot", 0.5 - 3 * kThresholdKnee / 4, 0.5, 0.15625},  // s^2 (3 - 2 s)
    {"black at 0", 0.0, 0.0, 1.0},
    {"black half way down a low knee", 0.0, kThresholdKnee / 2, 0.5},
    {"no number", kNaN, 0.5, 0.0},
    {"infinite", kInfinity, 1.0, 1.0},
    {"minus infinity", -kInfinity, 0.0, 0.0},
};

TEST(ThresholdRamp, HandValues) {
  for (const Ramp& row : kRamps) {
    EXPECT_EQ(cli::ThresholdRamp(row.luminance, row.threshold), row.ramp) << row.name;
  }
}

TEST(ThresholdRamp, RisesSmoothlyAcrossTheKnee) {
  double previous = 0.0;
  for (int i = 0; i <= 64; ++i) {
    const double ramp = cli::ThresholdRamp(0.3 - kThresholdKnee + i * kThresholdKnee / 64, 0.3);
    EXPECT_GE(ramp, previous) << i;
    EXPECT_LE(ramp - previous, 1.5 / 64 + 1e-12) << "a step at " << i;
    previous = ramp;
  }
  EXPECT_EQ(previous, 1.0);
}

template <typename Pixel>
using Channel = decltype(Pixel::red);

using picture_test::Make;
using picture_test::SamePixel;

bool SameBytes(const sim::World& a, const sim::World& b) {
  return a.width() == b.width() && a.height() == b.height() && a.depth() == b.depth() &&
         a.get()->origin_x == b.get()->origin_x && a.get()->origin_y == b.get()->origin_y &&
         std::memcmp(a.Bytes().data(), b.Bytes().data(), a.Bytes().size()) == 0;
}

// Every colour of a coarse cube, every alpha of a few, in one world.
template <typename Pixel>
sim::World Cube() {
  constexpr int kSteps = 6;
  sim::World world(kSteps * kSteps, kSteps * 3, sim::kDepthOf<Pixel>);
  for (int a = 0; a < 3; ++a) {
    for (int r = 0; r < kSteps; ++r) {
      for (int g = 0; g < kSteps; ++g) {
        for (int b = 0; b < kSteps; ++b) {
          world.At<Pixel>(r * kSteps + g, a * kSteps + b) =
              Make<Pixel>(a / 2.0, r / 5.0, g / 5.0, b / 5.0);
        }
      }
    }
  }
  return world;
}

template <typename Pixel>
class ThresholdAtEveryDepth : public testing::Test {};
using Pixels = testing::Types<PF_Pixel, PF_Pixel16, PF_PixelFloat>;
TYPED_TEST_SUITE(ThresholdAtEveryDepth, Pixels);

TYPED_TEST(ThresholdAtEveryDepth, ZeroIsTheIdentity) {
  const sim::World cube = Cube<TypeParam>();
  EXPECT_TRUE(SameBytes(cli::ThresholdedLayer(cube, 0.0), cube));
}

TYPED_TEST(ThresholdAtEveryDepth, KeepsColourAndPassesOrSilencesByLuminance) {
  const sim::World cube = Cube<TypeParam>();
  for (const double threshold : {0.02, 0.3, 0.5, 0.8, 1.0}) {
    const sim::World out = cli::ThresholdedLayer(cube, threshold);
    for (A_long y = 0; y < cube.height(); ++y) {
      for (A_long x = 0; x < cube.width(); ++x) {
        const TypeParam& in = cube.At<TypeParam>(x, y);
        const TypeParam& got = out.At<TypeParam>(x, y);
        const double luminance = cli::LuminanceOf(in);
        const std::string at =
            std::to_string(x) + "," + std::to_string(y) + " at " + std::to_string(threshold);
        EXPECT_EQ(got.red, in.red) << at;
        EXPECT_EQ(got.green, in.green) << at;
        EXPECT_EQ(got.blue, in.blue) << at;
        if (luminance >= threshold) {
          EXPECT_TRUE(SamePixel(got, in)) << "brighter, " << at;
        } else if (luminance <= threshold - kThresholdKnee) {
          EXPECT_EQ(got.alpha, 0) << "darker, " << at;
        } else {
          EXPECT_LE(got.alpha, in.alpha) << "in the knee, " << at;
        }
      }
    }
  }
}

// Whole weights: grey v is luminance v, white exactly 1, so white passes
// at 1.
TYPED_TEST(ThresholdAtEveryDepth, WhitePassesAtOneAndGreyIsItsOwnLuminance) {
  const TypeParam white = Make<TypeParam>(1, 1, 1, 1);
  EXPECT_EQ(cli::LuminanceOf(white), 1.0);
  EXPECT_TRUE(SamePixel(cli::Thresholded(white, 1.0), white));
  const TypeParam grey = Make<TypeParam>(1, 0.5, 0.5, 0.5);
  EXPECT_EQ(cli::LuminanceOf(grey),
            grey.red / static_cast<double>(cli::OpaqueAlpha<Channel<TypeParam>>()));
}

TEST(ThresholdRounding, EightAndSixteenBitsRoundHalvesUp) {
  // Black at a threshold of half the knee: ramp 0.5.
  const double threshold = kThresholdKnee / 2;
  EXPECT_EQ(cli::Thresholded(PF_Pixel{255, 0, 0, 0}, threshold).alpha, 128);  // 127.5
  EXPECT_EQ(cli::Thresholded(PF_Pixel{1, 0, 0, 0}, threshold).alpha, 1);      // 0.5
  EXPECT_EQ(cli::Thresholded(PF_Pixel{100, 0, 0, 0}, threshold).alpha, 50);
  EXPECT_EQ(cli::Thresholded(PF_Pixel16{32767, 0, 0, 0}, threshold).alpha, 16384);  // 16383.5
  EXPECT_EQ(cli::Thresholded(PF_Pixel16{32768, 0, 0, 0}, threshold).alpha, 16384);
  EXPECT_EQ(cli::Thresholded(PF_PixelFloat{0.75f, 0, 0, 0}, threshold).alpha, 0.375f);
}

TEST(ThresholdFloat, ValuesBeyondOneAndNoNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    PF_PixelFloat pixel;  // alpha, red, green, blue
    float alpha;          // after a threshold of 0.9
  };
  const Case cases[] = {
      {"bright beyond 1", {1.0f, 4.0f, 3.0f, 2.0f}, 1.0f},
      {"alpha beyond 1 passes", {2.5f, 4.0f, 3.0f, 2.0f}, 2.5f},
      {"colour no number", {1.0f, nan, 1.0f, 1.0f}, 0.0f},
      {"infinite alpha of a dark pixel", {inf, 0.0f, 0.0f, 0.0f}, 0.0f},
      {"alpha no number of a dark pixel", {nan, 0.0f, 0.0f, 0.0f}, 0.0f},
      {"infinite colour", {1.0f, inf, 0.0f, 0.0f}, 1.0f},
  };
  for (const Case& c : cases) {
    const PF_PixelFloat got = cli::Thresholded(c.pixel, 0.9);
    EXPECT_EQ(got.alpha, c.alpha) << c.name;
    EXPECT_EQ(std::memcmp(&got.red, &c.pixel.red, 3 * sizeof(float)), 0) << c.name;
  }
}

// Frames rendered through the module, as the command, the preview and the
// frei0r plug-in render them.
class ThresholdedRenders : public testing::Test {
 protected:
  static void SetUpTestSuite() { session_ = new cli::EffectSession(SOLVANE_MODULE); }
  static void TearDownTestSuite() { delete session_; }

  // The layer rendered with the Center at `center` and these settings.
  static sim::World Render(const sim::World& world, const cli::RenderSettings& settings,
                           std::int32_t frame = 0) {
    cli::ParsedArguments args;
    args.options.push_back({"center", kCenter});
    args.options.push_back({"intensity", "400"});
    const cli::EffectSettings values(session_->controls(), args);
    cli::Layer layer;
    layer.world = std::make_unique<sim::World>(world);
    layer.fullWidth = world.width();
    layer.fullHeight = world.height();
    return std::move(
        *cli::RenderFrame(*session_, values, settings, layer, {frame, "layer", "rays"}).world);
  }

  static inline cli::EffectSession* session_ = nullptr;
  static constexpr const char* kCenter = "6,12";
};

constexpr CompositeMode kModes[] = {CompositeMode::kReplace, CompositeMode::kOver,
                                    CompositeMode::kAdd, CompositeMode::kScreen};

// 32x24, opaque: dark (luminance below 0.2) left of x = 16, bright (above
// 0.7) from there on, a varied colour each.
template <typename Pixel>
sim::World HalfBright() {
  sim::World world(32, 24, sim::kDepthOf<Pixel>);
  for (A_long y = 0; y < 24; ++y) {
    for (A_long x = 0; x < 32; ++x) {
      const double t = ((x * 7 + y * 3) % 11) / 10.0;
      world.At<Pixel>(x, y) = x < 16 ? Make<Pixel>(1, 0.15 * t, 0.1, 0.2 * (1 - t))
                                     : Make<Pixel>(1, 0.8 + 0.2 * t, 0.9, 0.6 * (1 - t));
    }
  }
  return world;
}

template <typename Pixel>
class ThresholdedRendersAtEveryDepth : public ThresholdedRenders {};
TYPED_TEST_SUITE(ThresholdedRendersAtEveryDepth, Pixels);

TYPED_TEST(ThresholdedRendersAtEveryDepth, ZeroChangesNoByteInAnyMode) {
  const sim::World layer = HalfBright<TypeParam>();
  for (const CompositeMode mode : kModes) {
    cli::RenderSettings plain;
    plain.composite = mode;
    const sim::World want = this->Render(layer, plain);
    cli::RenderSettings zero = plain;
    zero.threshold = cli::KeyframedNumber(0.0);
    EXPECT_TRUE(SameBytes(this->Render(layer, zero), want)) << cli::NameOf(mode);
    // Keyframed from 0 to 0.5: frame 0 is still untouched.
    const std::string keys[] = {"0@0", "0.5@4"};
    cli::RenderSettings keyed = plain;
    keyed.threshold = cli::KeyframedNumber::Parse(keys, "--threshold", 0, 1, 0);
    EXPECT_TRUE(SameBytes(this->Render(layer, keyed, 0), want)) << cli::NameOf(mode);
    EXPECT_FALSE(SameBytes(this->Render(layer, keyed, 4), want)) << cli::NameOf(mode);
  }
}

TYPED_TEST(ThresholdedRendersAtEveryDepth, BrightLayersRenderAsUnthresholded) {
  sim::World layer = HalfBright<TypeParam>();
  for (A_long y = 0; y < layer.height(); ++y) {
    for (A_long x = 0; x < 16; ++x) layer.At<TypeParam>(x, y) = layer.At<TypeParam>(x + 16, y);
  }
  for (const CompositeMode mode : kModes) {
    cli::RenderSettings plain;
    plain.composite = mode;
    cli::RenderSettings thresholded = plain;
    thresholded.threshold = cli::KeyframedNumber(0.7);
    EXPECT_TRUE(SameBytes(this->Render(layer, thresholded), this->Render(layer, plain)))
        << cli::NameOf(mode);
  }
}

// Alpha 0 to the module: a dark layer thresholded renders as the same layer
// made transparent, and composited, the rays lie over the original.
TYPED_TEST(ThresholdedRendersAtEveryDepth, DarkLayersSendNothing) {
  sim::World dark = HalfBright<TypeParam>();
  for (A_long y = 0; y < dark.height(); ++y) {
    for (A_long x = 16; x < 32; ++x) dark.At<TypeParam>(x, y) = dark.At<TypeParam>(x - 16, y);
  }
  sim::World transparent = dark;
  for (A_long y = 0; y < dark.height(); ++y) {
    for (A_long x = 0; x < dark.width(); ++x) transparent.At<TypeParam>(x, y).alpha = 0;
  }
  cli::RenderSettings thresholded;
  thresholded.threshold = cli::KeyframedNumber(0.5);
  EXPECT_TRUE(SameBytes(this->Render(dark, thresholded), this->Render(transparent, {})));
  for (const CompositeMode mode : {CompositeMode::kAdd, CompositeMode::kScreen}) {
    thresholded.composite = mode;
    EXPECT_TRUE(SameBytes(this->Render(dark, thresholded), dark)) << cli::NameOf(mode);
  }
}

// The Center lies in the dark half, so that no ray reaches a dark pixel
// from a bright one: screened, the dark half stays as it was, and the
// bright half gains rays.
TYPED_TEST(ThresholdedRendersAtEveryDepth, ScreenedRaysLeaveTheDarkPartsAsTheyWere) {
  const sim::World layer = HalfBright<TypeParam>();
  cli::RenderSettings settings;
  settings.composite = CompositeMode::kScreen;
  settings.threshold = cli::KeyframedNumber(0.5);
  const sim::World out = this->Render(layer, settings);
  ASSERT_EQ(out.width(), layer.width());
  bool brightChanged = false;
  for (A_long y = 0; y < layer.height(); ++y) {
    for (A_long x = 0; x < layer.width(); ++x) {
      const bool same = SamePixel(out.At<TypeParam>(x, y), layer.At<TypeParam>(x, y));
      if (x < 16) {
        EXPECT_TRUE(same) << "dark at " << x << "," << y;
      } else if (!same) {
        brightChanged = true;
      }
    }
  }
  EXPECT_TRUE(brightChanged);
}

}  // namespace
