/*
 * Checks the per-frame numbers that ComputeScaleFactors and BuildRayContext derive from
 * downsampling, pixel aspect, ray parameters and world geometry, without rendering a pixel. A
 * table of cases drives the first suite: each case starts from a plain full-resolution frame,
 * overrides what it is about, and lists the fields it expects. The second suite repeats one table
 * entry for the three pixel types and compares the geometry with an 8-bit reference, while colour
 * and host fields must arrive unchanged. Scale factors are computed first in both, since the
 * context is built from them. Numbers are compared exactly, so a change in rounding fails here
 * too.
 */
#include "render_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>

namespace {

PF_FpLong StdSqrt(PF_FpLong value) { return std::sqrt(value); }
// Ignores its argument, so a result that follows from 3200 proves the diagonal came through the
// function passed in: 3200 / 32 gives the falloffOffset of 100 that the last case expects.
PF_FpLong FixedSqrt(PF_FpLong) { return 3200.0; }

// The fields a case checks; a field left out is not checked.
struct Expected {
  // The one field read from the scale factors instead of the context: a pixel aspect of 2/1 gives
  // 0.5.
  std::optional<double> invPixelAspect{};
  // Size of the input world in full-resolution pixels: 976 wide at half resolution gives 1952. It
  // follows the input, not the layer, so a 2000 wide input over a 1920 layer gives 2000.
  std::optional<double> limitX{}, limitY{};
  // Measured from the input world's corner, in full-resolution pixels. In a smart render the input
  // origin is subtracted before scaling: (480 - -8) * 2 = 976. A classic render leaves the origin
  // out: 480 * 2 = 960.
  std::optional<double> centerX{}, centerY{};
  // Follows the layer's full size even when the input world is larger or downsampled.
  std::optional<double> falloffOffset{};
  // Minus the ray length over 200 in Straight and Fade, so 50 gives -0.25 and -40 gives 0.2.
  // Center mode uses the length's magnitude, so 40 and -40 both give -0.2. For length zero the
  // sign of the result is not checked, as 0.0 and -0.0 compare equal.
  std::optional<double> rayScale{};
  // Grows with falloffOffset and the magnitude of the length, and never turns negative in these
  // cases: length 50 gives 0.625 times the offset (100 becomes 62.5), length -40 gives half of it,
  // and zero gives zero.
  std::optional<double> falloffGain{};
  // High quality gives 1.0 with Halo Alpha and 0.71 without; low quality gives 0.33 either way.
  // Half resolution halves the result, for example 0.71 to 0.355.
  std::optional<double> sampleDensity{};
  // Undoes the downsampling, and on X also applies the pixel aspect: 1/2 gives 2.0 on both axes,
  // while an aspect of 2/1 at full resolution gives 2.0 on X and leaves Y at 1.0.
  std::optional<double> toFullX{}, toFullY{};
  std::optional<double> fromFullX{}, fromFullY{};
  // fromFull in 16.16 fixed-point units, though held as a double: 0.5 * 65536 = 32768.
  std::optional<double> fixedFromFullX{}, fixedFromFullY{};
  // Output origin minus input origin, in downsampled pixels: -10 - -8 = -2. Zero in a classic
  // render whatever the origins are. With origins at both ends of the 32-bit range it reaches
  // 4294967295, so the subtraction must be done in a wider type.
  std::optional<double> originOffsetX{}, originOffsetY{};
};

// Defaults: a 1920 x 1080 layer at full resolution with square pixels, its
// input world the whole layer, high quality, a classic render.
struct SetupCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  PF_RationalScale downsampleX{1, 1};
  PF_RationalScale downsampleY{1, 1};
  PF_RationalScale pixelAspect{1, 1};
  // The centre is given in downsampled pixels, which is why half-resolution frames that check it
  // pass 480 and 270. The third value is 100 in every case, so the expected gains hold for that
  // value only.
  RayParameters params{960.0, 540.0, 100.0, 50.0, BurstMode::Fade, false};
  // In order: input width and height, input origin, output origin, then the layer's
  // full-resolution size.
  RenderGeometry geometry{1920, 1080, 0, 0, 0, 0, 1920, 1080};
  bool smartRender = false;
  bool highQuality = true;
  PF_FpLong (*squareRoot)(PF_FpLong) = StdSqrt;
  Expected expect;
};

// GoogleTest finds this by argument-dependent lookup and prints the name on a failure; otherwise
// it would dump the struct's raw bytes.
void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

// Written to full double precision because the comparison is exact.
constexpr double kFullHdFalloffOffset = 68.84084906507182;  // diagonal of 1920 x 1080 / 32

// Designated initializers must keep the members' declaration order. The depth test below takes
// entry 0 as its frame, so putting another case first changes what that test covers.
const SetupCase kCases[] = {
    {.name = "SmartRenderFrame",
     .downsampleX = {1, 2},
     .downsampleY = {1, 2},
     .params = {480.0, 270.0, 100.0, 50.0, BurstMode::Fade, false},
     .geometry = {976, 548, -8, -4, -10, -20, 1920, 1080},
     .smartRender = true,
     .expect = {.invPixelAspect = 1.0,
                .limitX = 1952.0,
                .limitY = 1096.0,
                .centerX = 976.0,
                .centerY = 548.0,
                .falloffOffset = kFullHdFalloffOffset,
                .rayScale = -0.25,
                .falloffGain = 43.02553066566989,
                .sampleDensity = 0.355,
                .toFullX = 2.0,
                .toFullY = 2.0,
                .fromFullX = 0.5,
                .fromFullY = 0.5,
                .fixedFromFullX = 32768.0,
                .fixedFromFullY = 32768.0,
                .originOffsetX = -2.0,
                .originOffsetY = -16.0}},
    {.name = "ClassicRenderFrame",
     .downsampleX = {1, 2},
     .downsampleY = {1, 2},
     .params = {480.0, 270.0, 100.0, 50.0, BurstMode::Fade, false},
     .geometry = {960, 540, 0, 0, 0, 0, 1920, 1080},
     .expect = {.invPixelAspect = 1.0,
                .limitX = 1920.0,
                .limitY = 1080.0,
                .centerX = 960.0,
                .centerY = 540.0,
                .falloffOffset = kFullHdFalloffOffset,
                .rayScale = -0.25,
                .falloffGain = 43.02553066566989,
                .sampleDensity = 0.355,
                .toFullX = 2.0,
                .toFullY = 2.0,
                .fromFullX = 0.5,
                .fromFullY = 0.5,
                .fixedFromFullX = 32768.0,
                .fixedFromFullY = 32768.0,
                .originOffsetX = 0.0,
                .originOffsetY = 0.0}},
    {.name = "CenterModePositiveLengthRunsInward",
     .params = {960.0, 540.0, 100.0, 40.0, BurstMode::Center, false},
     .expect = {.rayScale = -0.2}},
    {.name = "CenterModeNegativeLengthRunsInward",
     .params = {960.0, 540.0, 100.0, -40.0, BurstMode::Center, false},
     .expect = {.rayScale = -0.2, .falloffGain = 34.42042453253591}},
    {.name = "StraightNegativeLengthFlipsSign",
     .params = {960.0, 540.0, 100.0, -40.0, BurstMode::Straight, false},
     .expect = {.rayScale = 0.2, .falloffGain = 34.42042453253591}},
    {.name = "StraightPositiveLength",
     .params = {960.0, 540.0, 100.0, 40.0, BurstMode::Straight, false},
     .expect = {.rayScale = -0.2}},
    {.name = "FadeNegativeLengthFlipsSign",
     .params = {960.0, 540.0, 100.0, -40.0, BurstMode::Fade, false},
     .expect = {.rayScale = 0.2}},
    {.name = "FadePositiveLength",
     .params = {960.0, 540.0, 100.0, 40.0, BurstMode::Fade, false},
     .expect = {.rayScale = -0.2}},
    {.name = "RayLengthZeroStraight",
     .params = {960.0, 540.0, 100.0, 0.0, BurstMode::Straight, false},
     .expect = {.rayScale = 0.0, .falloffGain = 0.0}},
    {.name = "RayLengthZeroFade",
     .params = {960.0, 540.0, 100.0, 0.0, BurstMode::Fade, false},
     .expect = {.rayScale = 0.0, .falloffGain = 0.0}},
    {.name = "RayLengthZeroCenter",
     .params = {960.0, 540.0, 100.0, 0.0, BurstMode::Center, false},
     .expect = {.rayScale = 0.0, .falloffGain = 0.0}},
    {.name = "DensityFullHighHalo",
     .params = {960.0, 540.0, 100.0, 50.0, BurstMode::Fade, true},
     .expect = {.sampleDensity = 1.0}},
    {.name = "DensityFullHighNoHalo", .expect = {.sampleDensity = 0.71}},
    {.name = "DensityFullLowHalo",
     .params = {960.0, 540.0, 100.0, 50.0, BurstMode::Fade, true},
     .highQuality = false,
     .expect = {.sampleDensity = 0.33}},
    {.name = "DensityFullLowNoHalo", .highQuality = false, .expect = {.sampleDensity = 0.33}},
    {.name = "DensityHalfHighHalo",
     .downsampleX = {1, 2},
     .downsampleY = {1, 2},
     .params = {960.0, 540.0, 100.0, 50.0, BurstMode::Fade, true},
     .expect = {.sampleDensity = 0.5}},
    {.name = "DensityHalfHighNoHalo",
     .downsampleX = {1, 2},
     .downsampleY = {1, 2},
     .expect = {.sampleDensity = 0.355}},
    {.name = "DensityHalfLowHalo",
     .downsampleX = {1, 2},
     .downsampleY = {1, 2},
     .params = {960.0, 540.0, 100.0, 50.0, BurstMode::Fade, true},
     .highQuality = false,
     .expect = {.sampleDensity = 0.165}},
    {.name = "DensityHalfLowNoHalo",
     .downsampleX = {1, 2},
     .downsampleY = {1, 2},
     .highQuality = false,
     .expect = {.sampleDensity = 0.165}},
    {.name = "PixelAspectTwoWidensHorizontally",
     .pixelAspect = {2, 1},
     .expect = {.invPixelAspect = 0.5,
                .toFullX = 2.0,
                .toFullY = 1.0,
                .fromFullX = 0.5,
                .fromFullY = 1.0,
                .fixedFromFullX = 32768.0,
                .fixedFromFullY = 65536.0}},
    {.name = "ClassicRenderIgnoresOrigins",
     .geometry = {1920, 1080, -8, -4, -10, -20, 1920, 1080},
     .expect = {.centerX = 960.0, .centerY = 540.0, .originOffsetX = 0.0, .originOffsetY = 0.0}},
    {.name = "SmartInputLargerThanLayer",
     .geometry = {2000, 1200, -40, -60, -40, -60, 1920, 1080},
     .smartRender = true,
     .expect = {.limitX = 2000.0,
                .limitY = 1200.0,
                .centerX = 1000.0,
                .centerY = 600.0,
                .falloffOffset = kFullHdFalloffOffset,
                .originOffsetX = 0.0,
                .originOffsetY = 0.0}},
    {.name = "SmartOriginsAtOppositeEndsOfTheRange",
     .geometry = {1920, 1080, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, 1920, 1080},
     .smartRender = true,
     .expect = {.originOffsetX = 4294967295.0, .originOffsetY = -4294967295.0}},
    {.name = "DiagonalComesFromTheGivenSquareRoot",
     .squareRoot = FixedSqrt,
     .expect = {.falloffOffset = 100.0, .falloffGain = 62.5}},
};

class BuildRayContextTest : public testing::TestWithParam<SetupCase> {};

// Compares with EXPECT_EQ and no tolerance, so a reordered calculation that rounds differently
// fails. The field name tells apart failures that all come from this one line.
void ExpectField(const char* field, const std::optional<double>& expected, double actual) {
  if (expected) {
    EXPECT_EQ(*expected, actual) << field;
  }
}

TEST_P(BuildRayContextTest, FillsTheFrameRecord) {
  const SetupCase& c = GetParam();
  const ScaleFactors scale = ComputeScaleFactors(c.downsampleX, c.downsampleY, c.pixelAspect);
  RayContext8 context{};
  BuildRayContext(scale, c.params, PF_Pixel{255, 1, 2, 3}, c.geometry, c.smartRender, c.highQuality,
                  c.squareRoot, RayHost<PF_Pixel>{}, &context);

  const Expected& e = c.expect;
  ExpectField("invPixelAspect", e.invPixelAspect, scale.invPixelAspect);
  ExpectField("limitX", e.limitX, context.limitX);
  ExpectField("limitY", e.limitY, context.limitY);
  ExpectField("centerX", e.centerX, context.centerX);
  ExpectField("centerY", e.centerY, context.centerY);
  ExpectField("falloffOffset", e.falloffOffset, context.falloffOffset);
  ExpectField("rayScale", e.rayScale, context.rayScale);
  ExpectField("falloffGain", e.falloffGain, context.falloffGain);
  ExpectField("sampleDensity", e.sampleDensity, context.sampleDensity);
  ExpectField("toFullX", e.toFullX, context.toFullX);
  ExpectField("toFullY", e.toFullY, context.toFullY);
  ExpectField("fromFullX", e.fromFullX, context.fromFullX);
  ExpectField("fromFullY", e.fromFullY, context.fromFullY);
  ExpectField("fixedFromFullX", e.fixedFromFullX, context.fixedFromFullX);
  ExpectField("fixedFromFullY", e.fixedFromFullY, context.fixedFromFullY);
  ExpectField("originOffsetX", e.originOffsetX, context.originOffsetX);
  ExpectField("originOffsetY", e.originOffsetY, context.originOffsetY);
  // Checked in every case, as the expected value is simply the parameter passed in.
  EXPECT_EQ(context.haloAlpha, c.params.haloAlpha);
}

INSTANTIATE_TEST_SUITE_P(Frames, BuildRayContextTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every depth gets the same geometry, its own colour and the host's fields as
// the host lent them.
template <typename Pixel>
class BuildRayContextDepthTest : public testing::Test {};

// Only its address is compared.
template <typename Pixel>
PF_Err UnusedSampler(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, Pixel*) {
  return PF_Err_BAD_CALLBACK_PARAM;
}

// Left undefined on purpose of the specializations below: a pixel type added to the list without
// its own colour fails to link.
template <typename Pixel>
Pixel SampleColor();
template <>
PF_Pixel SampleColor<PF_Pixel>() {
  return {255, 200, 100, 50};
}
template <>
PF_Pixel16 SampleColor<PF_Pixel16>() {
  return {32768, 25000, 12500, 6250};
}
template <>
PF_PixelFloat SampleColor<PF_PixelFloat>() {
  // Values above one and below zero show that float colours are not clamped; all four are exact in
  // binary, so equality is a fair test.
  return {1.0f, 1.5f, -0.25f, 0.125f};
}

using Pixels = testing::Types<PF_Pixel, PF_Pixel16, PF_PixelFloat>;
TYPED_TEST_SUITE(BuildRayContextDepthTest, Pixels);

TYPED_TEST(BuildRayContextDepthTest, SameGeometryOwnColourHostFieldsCopied) {
  const SetupCase& frame = kCases[0];
  const ScaleFactors scale =
      ComputeScaleFactors(frame.downsampleX, frame.downsampleY, frame.pixelAspect);
  // Built with a zero colour and an empty host, so the geometry compared below cannot depend on
  // either.
  RayContext8 reference{};
  BuildRayContext(scale, frame.params, PF_Pixel{}, frame.geometry, true, true, StdSqrt,
                  RayHost<PF_Pixel>{}, &reference);

  PF_EffectWorld input{};
  PF_InData inData{};
  RayHost<TypeParam> host{};
  // Any distinct non-null address will do here, since the test only compares the pointer.
  host.effectRef = reinterpret_cast<PF_ProgPtr>(&input);
  host.samplerParams.src = &input;
  // Non-zero, so that a copied value can be told from the zero-initialized context.
  host.samplerParams.x_radius = 3;
  host.inData = &inData;
  host.sampler = UnusedSampler<TypeParam>;
  RayContext<TypeParam> context{};
  BuildRayContext(scale, frame.params, SampleColor<TypeParam>(), frame.geometry, true, true,
                  StdSqrt, host, &context);

  const TypeParam color = SampleColor<TypeParam>();
  EXPECT_EQ(context.color.alpha, color.alpha);
  EXPECT_EQ(context.color.red, color.red);
  EXPECT_EQ(context.color.green, color.green);
  EXPECT_EQ(context.color.blue, color.blue);
  // One field from each pair or group stands for the geometry; the table test covers the rest.
  EXPECT_EQ(context.limitX, reference.limitX);
  EXPECT_EQ(context.centerY, reference.centerY);
  EXPECT_EQ(context.falloffGain, reference.falloffGain);
  EXPECT_EQ(context.sampleDensity, reference.sampleDensity);
  EXPECT_EQ(context.originOffsetY, reference.originOffsetY);
  EXPECT_EQ(context.effectRef, reinterpret_cast<PF_ProgPtr>(&input));
  EXPECT_EQ(context.samplerParams.src, &input);
  EXPECT_EQ(context.samplerParams.x_radius, 3);
  EXPECT_EQ(context.inData, &inData);
  EXPECT_EQ(context.sampler, UnusedSampler<TypeParam>);
}

}  // namespace
