/*
 * Exercises the ray kernels by rendering pixels through a RayContext and checking what they write,
 * which positions they sample and what error they return. ExampleContext supplies the baseline
 * ray; a test then overrides fields and has to install a sampler before it calls a kernel. The
 * sampler decides what can be observed: recording and counting samplers reach their state through
 * effectRef, while the host's samplers read a real TestImage. Tables pin down single kernels, and
 * ChooseRayKernel's picks are then compared with the named kernels, across threads and under
 * extreme field values. A context only borrows its host, image and sampler state, so those must
 * outlive each render.
 */
#include "ray_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "pixel_traits.h"
#include "ray_fixture.h"
#include "samplers.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The default-like rays of a 100 x 100 layer at full resolution.
template <typename Pixel>
RayContext<Pixel> ExampleContext(TestHost& host) {
  // Value-initialised, so a field not set below, such as the sampler, has to be filled in by the
  // test that needs it.
  RayContext<Pixel> c{};
  c.limitX = c.limitY = 100.0;
  c.centerX = c.centerY = 50.0;
  c.falloffOffset = 4.419417382415922;
  c.rayScale = -0.25;
  // With falloffOffset this gives the colour boost, falloffGain / (falloffOffset + ray length) +
  // 1. A ray of length 10 gets 2.7621 / 14.4194 + 1 = 1.19156, and one of length 0 gets 1.625.
  c.falloffGain = 2.7621358640099514;
  c.sampleDensity = 1.0;
  c.toFullX = c.toFullY = 1.0;
  c.fromFullX = c.fromFullY = 1.0;
  // Sample positions are 16.16 fixed point, so one pixel is 65536 and x = 50 is 3276800.
  c.fixedFromFullX = c.fixedFromFullY = 65536.0;
  // Points into the caller's host, which is why TestHost is taken by reference and must live as
  // long as the context.
  c.inData = &host.inData;
  return c;
}

// Returns one pixel, with alpha 0 from x = opaqueBelowX on, records where it
// was asked and answers `result`; reached through the effect reference.
template <typename Pixel>
struct Recorder {
  Pixel value{};
  // In 16.16 fixed point, like the sampler's x. The default leaves every sample below INT32_MAX
  // with the alpha of `value`.
  PF_Fixed opaqueBelowX = INT32_MAX;
  // Returned for every sample, including the first, so a kernel that stopped at an error would
  // record too few positions.
  PF_Err result = PF_Err_NONE;
  // In call order; the tests rely on the front being the ray's first sample and the back its last.
  std::vector<std::pair<PF_Fixed, PF_Fixed>> positions;
};

template <typename Pixel>
PF_Err RecordingSampler(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB*,
                        Pixel* dst) {
  // The sampler signature has no user pointer, so effectRef carries the Recorder. The context's
  // effectRef must therefore point to a Recorder of the same Pixel type.
  auto& recorder = *reinterpret_cast<Recorder<Pixel>*>(effectRef);
  recorder.positions.push_back({x, y});
  *dst = recorder.value;
  // Only alpha is cleared; the colour channels keep their values. With a threshold of 983040 (x =
  // 15), a sample at 983038 stays opaque and the next, at 1037651, becomes empty.
  if (x >= recorder.opaqueBelowX) dst->alpha = 0;
  return recorder.result;
}

// Full alpha with zero colour, in the depth's own range: kMax is the channel value that stands for
// 1.0.
template <typename Pixel>
constexpr Pixel Opaque() {
  using Traits = PixelTraits<Pixel>;
  return {static_cast<typename Traits::Channel>(Traits::kMax), 0, 0, 0};
}

// One pixel rendered by an 8-bit kernel against a synthetic sampler, with the output, sample count
// and step it must produce.
struct OutputCase {
  // Becomes part of the test's name, so it must be unique within its table and use only letters,
  // digits and underscores.
  const char* name;
  RayKernel<PF_Pixel> kernel;
  A_long x, y;
  PF_Boolean halo;
  PF_Pixel color;
  PF_Pixel sampled;
  PF_Fixed opaqueBelowX;
  PF_Err samplerResult;
  PF_Pixel expected;
  size_t samples;
  // Distance in x between the first two samples, in 16.16 fixed point and truncated: 10 x 65536 /
  // 12 = 54613.33 gives 54613.
  PF_Fixed stepX;
};

class KernelOutput : public testing::TestWithParam<OutputCase> {};

// The sampler's error must come back as the kernel's result, yet the pixel is still written and
// the whole ray still sampled: the row with error 0x10 expects the same pixel and count as
// PixelOnCenter.
TEST_P(KernelOutput, WritesPixel) {
  const OutputCase& c = GetParam();
  TestHost host;
  Recorder<PF_Pixel> recorder;
  recorder.value = c.sampled;
  recorder.opaqueBelowX = c.opaqueBelowX;
  recorder.result = c.samplerResult;
  RayContext8 context = ExampleContext<PF_Pixel>(host);
  context.haloAlpha = c.halo;
  context.color = c.color;
  context.sampler = RecordingSampler<PF_Pixel>;
  context.effectRef = reinterpret_cast<PF_ProgPtr>(&recorder);
  // Starts from values that differ from the expected pixels, so a channel the kernel failed to
  // write shows up.
  PF_Pixel out = {1, 2, 3, 4};
  EXPECT_EQ(c.kernel(&context, c.x, c.y, nullptr, &out), c.samplerResult);
  EXPECT_TRUE(SamePixel(out, c.expected)) << Describe(out);
  // Has to stop the test on a mismatch, because the next line indexes the second position. Each
  // row of the table expects at least two samples.
  ASSERT_EQ(recorder.positions.size(), c.samples);
  EXPECT_EQ(recorder.positions[1].first - recorder.positions[0].first, c.stepX);
}

// The ray vector is (pixel - Center) x rayScale, here (10 - 50) x -0.25 = 10 pixels, and n is its
// length x sampleDensity + 2 = 12. Seven opaque samples of 12 give alpha 255 x 7 / 12 = 148.75,
// stored as 148; the boost of 1.19156 takes red from 200 to 238.
INSTANTIATE_TEST_SUITE_P(
    Table, KernelOutput,
    testing::Values(
        // n 12, step 54613: the seventh sample, at 983038, is still opaque.
        OutputCase{"StraightSetColorExample",
                   StraightSetColorKernel8,
                   10,
                   50,
                   0,
                   {255, 200, 100, 50},
                   {255, 0, 0, 0},
                   983040,
                   PF_Err_NONE,
                   {148, 238, 119, 59},
                   12,
                   54613},
        // Opaque and empty samples both fold to 0; alpha 0 is not boosted.
        OutputCase{"StraightSetColorExampleHalo",
                   StraightSetColorKernel8,
                   10,
                   50,
                   1,
                   {255, 200, 100, 50},
                   {255, 0, 0, 0},
                   983040,
                   PF_Err_NONE,
                   {0, 200, 100, 50},
                   12,
                   54613},
        // Two samples at the pixel; the boost is falloffGain / falloffOffset + 1.
        OutputCase{"PixelOnCenter",
                   StraightInputColorKernel8,
                   50,
                   50,
                   0,
                   {},
                   {255, 100, 50, 20},
                   INT32_MAX,
                   PF_Err_NONE,
                   {255, 162, 81, 32},
                   2,
                   0},
        OutputCase{"SamplerErrorPassedOn",
                   FadeInputColorKernel8,
                   50,
                   50,
                   0,
                   {},
                   {255, 100, 50, 20},
                   INT32_MAX,
                   0x10,
                   {255, 162, 81, 32},
                   2,
                   0}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// A ray's count and its first and last sample's x for every kernel: the
// Straight Set Color kernels, the other Straight and Fade kernels, and the
// Center kernels, whose samples start half a vector before the pixel.
struct GeometryCase {
  const char* name;
  A_long x, y;
  double centerX, centerY, rayScale, sampleDensity;
  // Counts after the ray is cut at the layer's bound. In LowerBound the edge lies 10 pixels into a
  // 20 pixel vector, or 6 of its 12 steps away: that gives 6 + 1 = 7 samples for Straight Set
  // Color and 6 + 2 = 8 for the others.
  int32_t straightSetColorCount, otherCount;
  // The last positions follow from count and step. In LowerBound they are 655360 - 6 x 109226 = 4
  // and 655360 - 7 x 109226 = -109222, so the extra sample falls outside the layer.
  PF_Fixed firstX, straightSetColorLastX, lastX;
  // Center kernels use otherCount too, although they start elsewhere. In LowerBound the vector is
  // -20 pixels, so the first sample is at 10 + 10 = 20, which is 1310720.
  PF_Fixed centerFirstX, centerLastX;
};

class KernelGeometry : public testing::TestWithParam<GeometryCase> {};

// Runs one geometry through all twelve combinations of burst, colour source and Halo Alpha at one
// depth. The expected positions don't depend on the depth, so the three tests below share a table.
template <typename Pixel>
void ExpectGeometry(const GeometryCase& g) {
  TestHost host;
  RayContext<Pixel> context = ExampleContext<Pixel>(host);
  context.centerX = g.centerX;
  context.centerY = g.centerY;
  context.rayScale = g.rayScale;
  context.sampleDensity = g.sampleDensity;
  context.color = {1, 2, 3, 4};
  context.sampler = RecordingSampler<Pixel>;
  for (BurstMode burst : {BurstMode::Straight, BurstMode::Fade, BurstMode::Center}) {
    for (bool setColor : {true, false}) {
      // Filled by the pass with halo 0 and compared in the pass with halo 1, so the loop below
      // must visit 0 first.
      std::vector<std::pair<PF_Fixed, PF_Fixed>> haloOff;
      for (PF_Boolean halo : {0, 1}) {
        SCOPED_TRACE("burst " + std::to_string(static_cast<int>(burst)) + " set colour " +
                     std::to_string(setColor) + " halo " + std::to_string(halo));
        Recorder<Pixel> recorder;
        recorder.value = Opaque<Pixel>();
        // The recorder is new in each pass, so the context must be pointed at it again before the
        // kernel runs.
        context.effectRef = reinterpret_cast<PF_ProgPtr>(&recorder);
        context.haloAlpha = halo;
        // Differs from context.color in every channel, so a ray without samples reveals whether
        // its colour came from Set Color or was left as it was.
        Pixel out = {5, 6, 7, 8};
        ChooseRayKernel<Pixel>(burst, setColor, halo)(&context, g.x, g.y, nullptr, &out);

        const bool center = burst == BurstMode::Center;
        const bool straightSetColor = burst == BurstMode::Straight && setColor;
        const int32_t count = straightSetColor ? g.straightSetColorCount : g.otherCount;
        const auto& positions = recorder.positions;
        ASSERT_EQ(positions.size(), static_cast<size_t>(std::max(count, 0)));
        // An empty vector has no front or back, so rays cut to nothing are checked by their output
        // pixel instead.
        if (count > 0) {
          EXPECT_EQ(positions.front().first, center ? g.centerFirstX : g.firstX);
          EXPECT_EQ(positions.back().first, center             ? g.centerLastX
                                            : straightSetColor ? g.straightSetColorLastX
                                                               : g.lastX);
        } else {
          // No sample: alpha 0, the colour of Set Color or as the output held it.
          const Pixel expected = setColor ? Pixel{0, 2, 3, 4} : Pixel{0, 6, 7, 8};
          EXPECT_TRUE(SamePixel(out, expected)) << Describe(out);
        }
        // Halo Alpha changes only the accumulator.
        if (halo) {
          // Compares whole vectors, so it also covers the y positions and the samples between
          // first and last, which the table doesn't list.
          EXPECT_EQ(positions, haloOff);
        }
        haloOff = positions;
      }
    }
  }
}

TEST_P(KernelGeometry, CountAndSamples8) { ExpectGeometry<PF_Pixel>(GetParam()); }
TEST_P(KernelGeometry, CountAndSamples16) { ExpectGeometry<PF_Pixel16>(GetParam()); }
TEST_P(KernelGeometry, CountAndSamplesFloat) { ExpectGeometry<PF_PixelFloat>(GetParam()); }

// A zero vector component still has a sign: 0 x -0.25 is -0.0 and 0 x 0.25 is 0.0. Vertically, a
// pixel beyond the upper bound keeps all 12 samples with -0.0 and gets none with 0.0; beyond the
// lower bound it is the reverse. Both ZeroHorizontal rows have -0.0 and expect none, so the two
// axes are not interchangeable.
INSTANTIATE_TEST_SUITE_P(
    Table, KernelGeometry,
    testing::Values(
        // Both samples at the pixel itself.
        GeometryCase{"PixelOnCenter", 50, 50, 50.0, 50.0, -0.25, 1.0, 2, 2, 3276800, 3276800,
                     3276800, 3276800, 3276800},
        // n 12, step -109226; K is 1 for Straight Set Color, 2 for the others.
        GeometryCase{"LowerBound", 10, 50, -70.0, 50.0, -0.25, 0.5, 7, 8, 655360, 4, -109222,
                     1310720, 546138},
        // n 12, step 109226, all modes cut at 7.
        GeometryCase{"UpperBound", 90, 50, 170.0, 50.0, -0.25, 0.5, 7, 7, 5898240, 6553596, 6553596,
                     5242880, 5898236},
        GeometryCase{"BeyondBoundTowardIt", 110, 50, 90.0, 50.0, -0.25, 1.0, 7, 7, 7208960, 6928094,
                     6928094, 7372800, 7091934},
        GeometryCase{"ZeroHorizontalBeyondUpper", 110, 50, 110.0, 10.0, -0.25, 1.0, 0, 0, 0, 0, 0,
                     0, 0},
        GeometryCase{"ZeroHorizontalBeyondLower", -5, 50, -5.0, 10.0, -0.25, 1.0, 0, 0, 0, 0, 0, 0,
                     0},
        GeometryCase{"NegativeZeroVerticalBeyondUpperKeeps", 50, 110, 10.0, 110.0, -0.25, 1.0, 12,
                     12, 3276800, 2676057, 2676057, 3604480, 3003737},
        GeometryCase{"PositiveZeroVerticalBeyondUpperCuts", 50, 110, 90.0, 110.0, 0.25, 1.0, 0, 0,
                     0, 0, 0, 0, 0},
        GeometryCase{"NegativeZeroVerticalBeyondLowerCuts", 50, -5, 10.0, -5.0, -0.25, 1.0, 0, 0, 0,
                     0, 0, 0, 0},
        GeometryCase{"PositiveZeroVerticalBeyondLowerKeeps", 50, -5, 90.0, -5.0, 0.25, 1.0, 12, 12,
                     3276800, 2676057, 2676057, 3604480, 3003737}),
    [](const testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

// A 24 x 24 layer of varied alphas and colours, and default-like rays over
// it through our host's sampler.
template <typename Pixel>
struct VariedLayer {
  static constexpr A_long kSize = 24;

  VariedLayer() {
    using Traits = PixelTraits<Pixel>;
    using Channel = typename Traits::Channel;
    for (A_long y = 0; y < kSize; ++y) {
      for (A_long x = 0; x < kSize; ++x) {
        // 7 and 24 share no factor, so each row holds every alpha step from 0/23 to 23/23 once. At
        // (1, 1) the step is 10/23, which is 110 in 8 bits.
        const double a = ((x * 7 + y * 3) % kSize) / 23.0;
        image.At(x, y) = {static_cast<Channel>(a * Traits::kMax),
                          static_cast<Channel>((x % 5) / 4.0 * Traits::kMax),
                          static_cast<Channel>((y % 3) / 2.0 * Traits::kMax),
                          static_cast<Channel>(Traits::kMax / 2)};
      }
    }
    context.limitX = context.limitY = kSize;
    context.centerX = 9.0;
    context.centerY = 14.0;
    // A fractional density puts most samples between pixels, so the host's sampler has to blend
    // neighbours.
    context.sampleDensity = 0.71;
    context.samplerParams = sim::SamplerParamsFor(image.world());
    context.sampler = kHostSampler<Pixel>;
  }

  // Declaration order matters: context is initialised from host, so host must come first. The
  // constructor body then ties the context to image.
  TestHost host;
  TestImage<Pixel> image{kSize, kSize};
  RayContext<Pixel> context = ExampleContext<Pixel>(host);
};

struct ChoiceCase {
  const char* name;
  BurstMode burst;
  bool setColor;
  RayKernel<PF_Pixel> kernel8;
  RayKernel<PF_Pixel16> kernel16;
  RayKernel<PF_PixelFloat> kernelFloat;
};

// The chosen kernel, Halo Alpha settled, renders the named kernel's pixels
// with the context's haloAlpha set alike.
template <typename Pixel>
void ExpectChoice(BurstMode burst, bool setColor, RayKernel<Pixel> named) {
  VariedLayer<Pixel> layer;
  RayContext<Pixel>& context = layer.context;
  for (bool halo : {false, true}) {
    // The named kernel learns of Halo Alpha from this field, the chosen one from the argument to
    // ChooseRayKernel, so both have to be set from the same value.
    context.haloAlpha = halo;
    const RayKernel<Pixel> chosen = ChooseRayKernel<Pixel>(burst, setColor, halo);
    // Stops here on a null kernel, which the loops below would otherwise call.
    ASSERT_NE(chosen, nullptr);
    // Goes two pixels past each edge, so rays that start outside the layer are compared as well.
    for (A_long y = -2; y < VariedLayer<Pixel>::kSize + 2; ++y) {
      for (A_long x = -2; x < VariedLayer<Pixel>::kSize + 2; ++x) {
        // Both pixels start alike, so a channel that both kernels leave untouched still compares
        // equal.
        Pixel fromChosen{1, 2, 3, 4}, fromNamed{1, 2, 3, 4};
        EXPECT_EQ(chosen(&context, x, y, nullptr, &fromChosen),
                  named(&context, x, y, nullptr, &fromNamed));
        // Compares bytes rather than values, which also tells 0.0 from -0.0 at float depth. A
        // mismatch ends this depth only; the test goes on to the next.
        ASSERT_EQ(std::memcmp(&fromChosen, &fromNamed, sizeof(Pixel)), 0)
            << "pixel " << x << ", " << y << " halo " << halo;
      }
    }
  }
}

class KernelChoice : public testing::TestWithParam<ChoiceCase> {};
TEST_P(KernelChoice, RendersAsTheNamedKernel) {
  const ChoiceCase& c = GetParam();
  ExpectChoice<PF_Pixel>(c.burst, c.setColor, c.kernel8);
  ExpectChoice<PF_Pixel16>(c.burst, c.setColor, c.kernel16);
  ExpectChoice<PF_PixelFloat>(c.burst, c.setColor, c.kernelFloat);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KernelChoice,
    testing::Values(
        ChoiceCase{"StraightSetColor", BurstMode::Straight, true, StraightSetColorKernel8,
                   StraightSetColorKernel16, StraightSetColorKernelFloat},
        ChoiceCase{"FadeSetColor", BurstMode::Fade, true, FadeSetColorKernel8, FadeSetColorKernel16,
                   FadeSetColorKernelFloat},
        ChoiceCase{"CenterSetColor", BurstMode::Center, true, CenterSetColorKernel8,
                   CenterSetColorKernel16, CenterSetColorKernelFloat},
        ChoiceCase{"StraightInputColor", BurstMode::Straight, false, StraightInputColorKernel8,
                   StraightInputColorKernel16, StraightInputColorKernelFloat},
        ChoiceCase{"FadeInputColor", BurstMode::Fade, false, FadeInputColorKernel8,
                   FadeInputColorKernel16, FadeInputColorKernelFloat},
        ChoiceCase{"CenterInputColor", BurstMode::Center, false, CenterInputColorKernel8,
                   CenterInputColorKernel16, CenterInputColorKernelFloat}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// Values on either side of the three modes yield a null kernel at every depth, so a caller with an
// unchecked mode has to test the result before calling it.
TEST(KernelChoiceOutsideBurst, IsNone) {
  for (const auto burst : {static_cast<BurstMode>(0), static_cast<BurstMode>(4)}) {
    for (bool setColor : {false, true}) {
      for (bool halo : {false, true}) {
        EXPECT_EQ(ChooseRayKernel<PF_Pixel>(burst, setColor, halo), nullptr);
        EXPECT_EQ(ChooseRayKernel<PF_Pixel16>(burst, setColor, halo), nullptr);
        EXPECT_EQ(ChooseRayKernel<PF_PixelFloat>(burst, setColor, halo), nullptr);
      }
    }
  }
}

// Alpha is part of both pixels because it decides whether the boost applies and must itself come
// out unchanged.
template <typename Pixel>
struct BoostCase {
  const char* name;
  Pixel pixel;
  double factor;
  Pixel expected;
};

template <typename Pixel>
void ExpectBoost(void (*boost)(Pixel*, double), const BoostCase<Pixel>& c) {
  Pixel pixel = c.pixel;
  boost(&pixel, c.factor);
  EXPECT_TRUE(SamePixel(pixel, c.expected)) << Describe(pixel);
}

template <typename Case>
std::string BoostName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

using Boost8Case = BoostCase<PF_Pixel>;
class Boost8 : public testing::TestWithParam<Boost8Case> {};
TEST_P(Boost8, Brightens) { ExpectBoost(BoostRgb8, GetParam()); }
// Products are truncated and limited to 0..255: 200 x 1.3 = 260 becomes 255, and 50 x 1.19156 =
// 59.6 becomes 59. A NaN product ends as 0, which is why the infinite factor leaves the zero green
// at 0 (0 x infinity is NaN) but takes the other two channels to 255.
INSTANTIATE_TEST_SUITE_P(
    Table, Boost8,
    testing::Values(Boost8Case{"ClampsAtMaximum", {255, 200, 100, 0}, 1.3, {255, 255, 130, 0}},
                    Boost8Case{
                        "Truncates", {1, 200, 100, 50}, 1.1915566898963823, {1, 238, 119, 59}},
                    Boost8Case{"AlphaZeroUnchanged", {0, 200, 100, 50}, 1.3, {0, 200, 100, 50}},
                    Boost8Case{"FactorOneUnchanged", {9, 200, 100, 50}, 1.0, {9, 200, 100, 50}},
                    Boost8Case{"NegativeFactorGivesZero", {9, 200, 100, 50}, -2.0, {9, 0, 0, 0}},
                    Boost8Case{"NaNFactorGivesZero", {9, 200, 100, 50}, kNaN, {9, 0, 0, 0}},
                    Boost8Case{"InfiniteFactorSaturates", {9, 200, 0, 50}, kInf, {9, 255, 0, 255}}),
    BoostName<Boost8Case>);

using Boost16Case = BoostCase<PF_Pixel16>;
class Boost16 : public testing::TestWithParam<Boost16Case> {};
TEST_P(Boost16, Brightens) { ExpectBoost(BoostRgb16, GetParam()); }
// The maximum is 32768, not 65535. A stored 40000 is pulled down to it by a factor of 1.01 but
// survives a factor of 1.0, so that factor skips the clamp along with the multiplication.
INSTANTIATE_TEST_SUITE_P(
    Table, Boost16,
    testing::Values(
        Boost16Case{"ClampsAtMaximum", {32768, 30000, 1000, 0}, 1.2, {32768, 32768, 1200, 0}},
        Boost16Case{"AboveMaximumClamps", {1, 40000, 0, 0}, 1.01, {1, 32768, 0, 0}},
        Boost16Case{"AlphaZeroUnchanged", {0, 30000, 1, 2}, 1.2, {0, 30000, 1, 2}},
        Boost16Case{"FactorOneUnchanged", {5, 40000, 1, 2}, 1.0, {5, 40000, 1, 2}},
        Boost16Case{"NaNFactorGivesZero", {5, 30000, 1, 2}, kNaN, {5, 0, 0, 0}}),
    BoostName<Boost16Case>);

using BoostFloatCase = BoostCase<PF_PixelFloat>;
class BoostFloat : public testing::TestWithParam<BoostFloatCase> {};
TEST_P(BoostFloat, Brightens) { ExpectBoost(BoostRgbFloat, GetParam()); }
// Float channels have no clamp: negatives and values above 1 scale freely, and 3e38 x 1e10 becomes
// infinity. The product is formed in double and then rounded to single. Alpha is compared with
// zero by value, so -0.0 blocks the boost, while NaN, unequal to zero, lets it through.
INSTANTIATE_TEST_SUITE_P(
    Table, BoostFloat,
    testing::Values(
        BoostFloatCase{"Unclamped", {1.0f, 0.5f, 1.0f, -0.5f}, 1.5, {1.0f, 0.75f, 1.5f, -0.75f}},
        BoostFloatCase{"RoundsToSingle",
                       {1.0f, 0.1f, 0.0f, 0.0f},
                       3.0,
                       {1.0f, static_cast<float>(static_cast<double>(0.1f) * 3.0), 0.0f, 0.0f}},
        BoostFloatCase{
            "AlphaZeroUnchanged", {0.0f, 0.5f, 1.0f, 2.0f}, 1.5, {0.0f, 0.5f, 1.0f, 2.0f}},
        BoostFloatCase{"NegativeZeroAlphaUnchanged",
                       {-0.0f, 0.5f, 1.0f, 2.0f},
                       1.5,
                       {-0.0f, 0.5f, 1.0f, 2.0f}},
        BoostFloatCase{
            "FactorOneUnchanged", {1.0f, 0.5f, 1.0f, 2.0f}, 1.0, {1.0f, 0.5f, 1.0f, 2.0f}},
        BoostFloatCase{"NaNAlphaBoosts",
                       {static_cast<float>(kNaN), 0.5f, 1.0f, 2.0f},
                       2.0,
                       {static_cast<float>(kNaN), 1.0f, 2.0f, 4.0f}},
        BoostFloatCase{"HugeOverflowsToInfinity",
                       {1.0f, 3e38f, 0.0f, 1.0f},
                       1e10,
                       {1.0f, static_cast<float>(kInf), 0.0f, 1e10f}}),
    BoostName<BoostFloatCase>);

// Rays through small images with our host's samplers. Column c of the
// 16 x 3 image has alpha 10c, red 255 - c, green c and blue 7. The pixel
// (12, 1) with the Center at (4, 1), rayScale -1 and density 0.75 has n 8 and
// a step of exactly -1.0, so its samples are columns 12 down to 5.
class RealSampler : public testing::Test {
 protected:
  // Five padding pixels make each row 21 pixels, or 84 bytes, long, so a sampler that stepped rows
  // by width would read the wrong columns.
  RealSampler() : image_(16, 3, 5) {
    for (A_long y = 0; y < 3; ++y)
      for (A_long x = 0; x < 16; ++x)
        image_.At(x, y) = {static_cast<A_u_char>(10 * x), static_cast<A_u_char>(255 - x),
                           static_cast<A_u_char>(x), 7};
    context_ = ExampleContext<PF_Pixel>(host_);
    context_.limitX = 16.0;
    context_.limitY = 3.0;
    context_.centerX = 4.0;
    context_.centerY = 1.0;
    context_.rayScale = -1.0;
    context_.sampleDensity = 0.75;
    context_.falloffGain = 0.0;  // factor 1.0: no boost
    // Alpha 1 is a marker: the kernels compute alpha from the samples, so it must not turn up in
    // an output.
    context_.color = {1, 40, 50, 60};
    context_.samplerParams = sim::SamplerParamsFor(image_.world());
    context_.sampler = sim::subpixel_sample;
  }
  TestHost host_;
  TestImage<PF_Pixel> image_;
  RayContext8 context_;
};

// Input colour is averaged with alpha as the weight, so faint columns count for less. Alpha is 680
// / 8 = 85, and red is 167200 / 680 = 245.9, truncated to 245.
TEST_F(RealSampler, UniformColourOverWholeColumns) {
  // sumA 680 over n 8; red (255 x 680 - 10 x 620) / 680, green 6200 / 680.
  PF_Pixel out{};
  EXPECT_EQ(StraightInputColorKernel8(&context_, 12, 1, nullptr, &out), PF_Err_NONE);
  EXPECT_TRUE(SamePixel(out, PF_Pixel{85, 245, 9, 7})) << Describe(out);
}

TEST_F(RealSampler, HalfPixelStepsBlendNeighbours) {
  // Density 1.75: n 16 and a step of -0.5, columns 12, 11.5, ..., 4.5. The
  // column c + 0.5 blends to alpha 10c + 5: sumA 680 + 640 = 1320 over 16.
  context_.sampleDensity = 1.75;
  // The mean alpha, 1320 / 16 = 82.5, is truncated to 82, and the colour comes unchanged from
  // context_.color because the boost is 1.0.
  PF_Pixel out{};
  StraightSetColorKernel8(&context_, 12, 1, nullptr, &out);
  EXPECT_TRUE(SamePixel(out, PF_Pixel{82, 40, 50, 60})) << Describe(out);
}

TEST_F(RealSampler, TriangularRayCutAtLowerBoundSamplesOutside) {
  // The pixel (3, 1) with the Center at (11, 1) and rayScale 1: n 8, step -1,
  // cut at 5 samples (columns 3, 2, 1, 0, -1); the one outside counts 0.
  for (A_long y = 0; y < 3; ++y)
    for (A_long x = 0; x < 16; ++x) image_.At(x, y).alpha = 255;
  context_.centerX = 11.0;
  context_.rayScale = 1.0;
  PF_Pixel out{};
  // Fade weights fall from n at the pixel by one per sample: 8, 7, 6, 5, 4. The divisor stays the
  // full ray's 8 + 7 + ... + 1 = 36 even though only five samples are taken; dividing by the 30
  // actually used would give 221 instead of 184.
  FadeSetColorKernel8(&context_, 3, 1, nullptr, &out);
  // 255 x (8 + 7 + 6 + 5) / 36
  EXPECT_TRUE(SamePixel(out, PF_Pixel{184, 40, 50, 60})) << Describe(out);
}

// Sends the RealSampler ray through the 16-bit and float kernels. Sixteenths are exact in both
// formats, so the results can be compared for equality: alpha is 4.25 / 8 = 0.53125, or 17408 of
// 32768.
TEST(RealSamplerDepths, SameRayAtEveryDepth) {
  // Column c: alpha c / 16 (float) or 2048c (16-bit), red 1 - alpha.
  TestHost host;
  TestImage<PF_Pixel16> image16(16, 3);
  TestImage<PF_PixelFloat> imageFloat(16, 3);
  for (A_long y = 0; y < 3; ++y) {
    for (A_long x = 0; x < 16; ++x) {
      image16.At(x, y) = {static_cast<A_u_short>(2048 * x),
                          static_cast<A_u_short>(32768 - 2048 * x), 0, 0};
      imageFloat.At(x, y) = {x / 16.0f, 1.0f - x / 16.0f, 0.0f, 0.0f};
    }
  }
  // A generic lambda, so one set of ray values serves both context types and the depths can't
  // drift apart.
  auto setUp = [&](auto& context, const PF_EffectWorld* world) {
    context.limitX = 16.0;
    context.limitY = 3.0;
    context.centerX = 4.0;
    context.centerY = 1.0;
    context.rayScale = -1.0;
    context.sampleDensity = 0.75;
    context.falloffGain = 0.0;
    context.samplerParams = sim::SamplerParamsFor(world);
  };
  RayContext16 context16 = ExampleContext<PF_Pixel16>(host);
  setUp(context16, image16.world());
  context16.sampler = sim::subpixel_sample16;
  RayContextFloat contextFloat = ExampleContext<PF_PixelFloat>(host);
  setUp(contextFloat, imageFloat.world());
  contextFloat.sampler = sim::subpixel_sample_float;

  // Columns 12 down to 5: alpha sum 68 / 16 = 4.25, red-times-alpha sum
  // 4.25 - 620 / 256 = 1.828125.
  PF_Pixel16 out16{};
  StraightInputColorKernel16(&context16, 12, 1, nullptr, &out16);
  EXPECT_TRUE(SamePixel(out16, PF_Pixel16{17408, 14095, 0, 0})) << Describe(out16);
  PF_PixelFloat outFloat{};
  StraightInputColorKernelFloat(&contextFloat, 12, 1, nullptr, &outFloat);
  EXPECT_TRUE(SamePixel(outFloat, PF_PixelFloat{0.53125f, 1.828125f / 4.25f, 0.0f, 0.0f}))
      << Describe(outFloat);
}

// Renders every pixel of a w x h output with one kernel, rows split among
// `threads` threads that share the one context.
template <typename Pixel>
std::vector<Pixel> Render(RayKernel<Pixel> kernel, RayContext<Pixel>& context, A_long width,
                          A_long height, int threads) {
  // Sized before any thread starts and never resized, so the workers can write to separate
  // elements without a lock.
  std::vector<Pixel> out(static_cast<size_t>(width) * height);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // `t` is captured by value because the loop changes it while workers run; the rest is captured
    // by reference and stays alive until the joins below.
    workers.emplace_back([&, t] {
      // Rows are interleaved: with 4 threads, thread 1 renders rows 1, 5, 9 and so on, so no two
      // threads write the same pixel. `threads` must be at least 1, or the output stays zero.
      for (A_long y = t; y < height; y += threads)
        for (A_long x = 0; x < width; ++x) kernel(&context, x, y, nullptr, &out[y * width + x]);
    });
  }
  // All workers must finish before `out` is returned, and destroying a thread that is still
  // joinable would end the program.
  for (auto& worker : workers) worker.join();
  return out;
}

template <typename Pixel>
class EveryDepth : public testing::Test {};
using Depths = testing::Types<PF_Pixel, PF_Pixel16, PF_PixelFloat>;
TYPED_TEST_SUITE(EveryDepth, Depths);

// The result can match only if kernels keep no per-ray state in the shared context. The 32 x 32
// output reaches past the 24 x 24 layer, so rays starting beyond its upper bounds are rendered
// concurrently too.
TYPED_TEST(EveryDepth, ThreadsGiveTheSameBytesAsOne) {
  VariedLayer<TypeParam> layer;
  RayContext<TypeParam>& context = layer.context;
  for (BurstMode burst : {BurstMode::Straight, BurstMode::Fade, BurstMode::Center}) {
    for (bool setColor : {true, false}) {
      for (PF_Boolean halo : {0, 1}) {
        context.haloAlpha = halo;
        const RayKernel<TypeParam> kernel = ChooseRayKernel<TypeParam>(burst, setColor, halo);
        const auto one = Render(kernel, context, 32, 32, 1);
        const auto many = Render(kernel, context, 32, 32, 4);
        EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(TypeParam)), 0)
            << "burst " << static_cast<int>(burst) << " set colour " << setColor << " halo "
            << int{halo};
      }
    }
  }
}

// Counts the samples and forwards to our host's sampler.
template <typename Pixel>
struct CountingSampler {
  // Static, so that it converts to the plain function pointer the context holds. effectRef must
  // point to an int that the caller has set to zero.
  static PF_Err Sample(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                       Pixel* dst) {
    ++*reinterpret_cast<int*>(effectRef);
    return kHostSampler<Pixel>(effectRef, x, y, params, dst);
  }
};

// NaNs, infinities and huge values in any field give a defined result: no
// trap, no sanitizer report, a bounded number of samples.
TYPED_TEST(EveryDepth, ExtremeFieldValuesAreDefined) {
  TestHost host;
  TestImage<TypeParam> image(4, 4);
  image.Fill(Opaque<TypeParam>());
  // Built once and kept const; each case below alters a copy, so just one field at a time departs
  // from a normal ray.
  const RayContext<TypeParam> base = [&] {
    RayContext<TypeParam> c = ExampleContext<TypeParam>(host);
    c.limitX = c.limitY = 4.0;
    c.centerX = c.centerY = 2.0;
    c.samplerParams = sim::SamplerParamsFor(image.world());
    c.sampler = CountingSampler<TypeParam>::Sample;
    return c;
  }();
  using Field = double RayContext<TypeParam>::*;
  // A double field added to RayContext is tested here only once it is listed. The index printed on
  // failure follows this order.
  const std::vector<Field> fields = {
      &RayContext<TypeParam>::limitX,         &RayContext<TypeParam>::limitY,
      &RayContext<TypeParam>::centerX,        &RayContext<TypeParam>::centerY,
      &RayContext<TypeParam>::falloffOffset,  &RayContext<TypeParam>::rayScale,
      &RayContext<TypeParam>::falloffGain,    &RayContext<TypeParam>::sampleDensity,
      &RayContext<TypeParam>::toFullX,        &RayContext<TypeParam>::toFullY,
      &RayContext<TypeParam>::fromFullX,      &RayContext<TypeParam>::fromFullY,
      &RayContext<TypeParam>::fixedFromFullX, &RayContext<TypeParam>::fixedFromFullY,
      &RayContext<TypeParam>::originOffsetX,  &RayContext<TypeParam>::originOffsetY};
  // Includes the zero with its sign set and the smallest positive double. In the failure trace,
  // std::to_string prints the latter as 0.000000.
  const double values[] = {kNaN, kInf, -kInf, 1e300, -1e300, -0.0, 5e-324};
  const std::pair<A_long, A_long> pixels[] = {{0, 0}, {3, 1}, {-2, 5}};
  for (size_t f = 0; f < fields.size(); ++f) {
    for (double value : values) {
      RayContext<TypeParam> context = base;
      context.*fields[f] = value;
      for (BurstMode burst : {BurstMode::Straight, BurstMode::Fade, BurstMode::Center}) {
        for (bool setColor : {true, false}) {
          // 2 stands for a nonzero flag other than 1: the context keeps the 2, while
          // ChooseRayKernel receives it as true.
          for (PF_Boolean halo : {PF_Boolean{0}, PF_Boolean{2}}) {
            context.haloAlpha = halo;
            for (const auto& [x, y] : pixels) {
              SCOPED_TRACE("field " + std::to_string(f) + " value " + std::to_string(value));
              int samples = 0;
              context.effectRef = reinterpret_cast<PF_ProgPtr>(&samples);
              TypeParam first{}, second{};
              const RayKernel<TypeParam> kernel =
                  ChooseRayKernel<TypeParam>(burst, setColor, halo != 0);
              EXPECT_EQ(kernel(&context, x, y, nullptr, &first), PF_Err_NONE);
              // Repeats the render to show that the result is reproducible. Its samples add to the
              // same counter, so the limit of 16 below covers both renders.
              kernel(&context, x, y, nullptr, &second);
              // Float results may be NaN here, so the comparison has to treat two NaNs as equal,
              // as SamePixel does.
              EXPECT_TRUE(SamePixel(first, second));
              EXPECT_LE(samples, 2 * 8);
            }
          }
        }
      }
    }
  }
}

}  // namespace
