/*
 * Checks the simulated host's bilinear samplers at 8 bits, 16 bits and float, and its square root.
 * Positions are 16.16 fixed point: the high part picks a pixel and the low 16 bits weigh it
 * against its right and lower neighbours. Tables pin hand-worked results on the public samplers.
 * Random comparisons then hold the public samplers, and the other implementations this CPU can
 * run, to the portable one at the front of the list, so the hand-worked values anchor them all.
 */
#include "samplers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "ray_fixture.h"

namespace {

// Half and a quarter of a pixel in 16.16 fixed point, where 65536 is one pixel: 0.5 x 65536 =
// 32768.
constexpr PF_Fixed kHalf = 32768;
constexpr PF_Fixed kQuarter = 16384;

// A 3 x 2 image, padded so that rows are found through rowbytes:
//   (10, 20, 30, 40)   (110, 120, 130, 140)   (200, 0, 255, 1)
//   (50, 60, 70, 80)   (150, 160, 170, 180)   (255, 255, 255, 255)
class Sampler8 : public testing::Test {
 protected:
  Sampler8() : image_(3, 2, 3) {
    image_.At(0, 0) = {10, 20, 30, 40};
    image_.At(1, 0) = {110, 120, 130, 140};
    image_.At(2, 0) = {200, 0, 255, 1};
    image_.At(0, 1) = {50, 60, 70, 80};
    image_.At(1, 1) = {150, 160, 170, 180};
    image_.At(2, 1) = {255, 255, 255, 255};
    params_ = sim::SamplerParamsFor(image_.world());
  }
  PF_Pixel Sample(PF_Fixed x, PF_Fixed y) {
    // Filled beforehand, so a sampler that reported success without writing would fail the
    // comparison.
    PF_Pixel out = {1, 2, 3, 4};
    EXPECT_EQ(sim::subpixel_sample(nullptr, x, y, &params_, &out), PF_Err_NONE);
    return out;
  }
  TestImage<PF_Pixel> image_;
  PF_SampPB params_{};
};

struct Case8 {
  const char* name;
  PF_Fixed x, y;
  PF_Pixel expected;
};

// Sampler8 is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Sampler8Table : public Sampler8, public testing::WithParamInterface<Case8> {};

TEST_P(Sampler8Table, Interpolates) {
  const PF_Pixel got = Sample(GetParam().x, GetParam().y);
  EXPECT_TRUE(SamePixel(got, GetParam().expected)) << Describe(got);
}

// In HalfAcrossRoundsUp green is (130 + 255) / 2 = 192.5 and becomes 193. JustBeforeFirstColumn
// lies 1/65536 left of column 0, which keeps a weight of 65535/65536, so 9.9998 rounds back to 10.
// OnePixelLeft starts at column -1 with fraction 0, which gives column 0 no weight at all.
INSTANTIATE_TEST_SUITE_P(
    Table, Sampler8Table,
    testing::Values(Case8{"WholePixel", 65536, 0, {110, 120, 130, 140}},
                    Case8{"LastWholePixel", 2 * 65536, 65536, {255, 255, 255, 255}},
                    Case8{"HalfAcross", kHalf, 0, {60, 70, 80, 90}},
                    // (0 + 255) / 2 rounds half up.
                    Case8{"HalfAcrossRoundsUp", 65536 + kHalf, 0, {155, 60, 193, 71}},
                    Case8{"HalfDown", 0, kHalf, {30, 40, 50, 60}},
                    Case8{"Centre", kHalf, kHalf, {80, 90, 100, 110}},
                    // (10 x 9 + 110 x 3 + 50 x 3 + 150) / 16 = 45
                    Case8{"QuarterBoth", kQuarter, kQuarter, {45, 55, 65, 75}},
                    // Neighbours outside the world count as all channels 0.
                    Case8{"HalfLeftOfWorld", -kHalf, 0, {5, 10, 15, 20}},
                    Case8{"HalfRightOfWorld", 2 * 65536 + kHalf, 0, {100, 0, 128, 1}},
                    Case8{"HalfBelowWorld", 0, 65536 + kHalf, {25, 30, 35, 40}},
                    Case8{"HalfAboveWorld", 0, -kHalf, {5, 10, 15, 20}},
                    Case8{"FarLeft", INT32_MIN, 0, {0, 0, 0, 0}},
                    Case8{"FarRight", INT32_MAX, 0, {0, 0, 0, 0}},
                    Case8{"FarCorner", INT32_MAX, INT32_MIN, {0, 0, 0, 0}},
                    Case8{"JustBeforeFirstColumn", -1, 0, {10, 20, 30, 40}},
                    Case8{"OnePixelLeft", -65536, 0, {0, 0, 0, 0}}),
    [](const testing::TestParamInfo<Case8>& info) { return std::string(info.param.name); });

// Rows found through a negative rowbytes, as a bottom-up buffer has them.
TEST(Sampler, NegativeRowBytes) {
  TestImage<PF_Pixel> image(1, 2);
  image.At(0, 0) = {1, 1, 1, 1};
  image.At(0, 1) = {201, 201, 201, 201};
  PF_EffectWorld flipped = *image.world();
  // Row 0 of the flipped world is the stored row 1, and the step to the next row goes backwards. A
  // quarter of the way down gives 201 x 0.75 + 1 x 0.25 = 151.
  flipped.data = &image.At(0, 1);
  flipped.rowbytes = -flipped.rowbytes;
  const PF_SampPB params = sim::SamplerParamsFor(&flipped);
  PF_Pixel out{};
  sim::subpixel_sample(nullptr, 0, kQuarter, &params, &out);
  EXPECT_TRUE(SamePixel(out, PF_Pixel{151, 151, 151, 151})) << Describe(out);
}

// With no pixels in the world, the four neighbours are outside and count as 0, and the sampler
// must still succeed.
TEST(Sampler, EmptyWorldIsTransparent) {
  TestImage<PF_Pixel16> image(0, 0);
  const PF_SampPB params = sim::SamplerParamsFor(image.world());
  PF_Pixel16 out = {1, 2, 3, 4};
  EXPECT_EQ(sim::subpixel_sample16(nullptr, 0, 0, &params, &out), PF_Err_NONE);
  EXPECT_TRUE(SamePixel(out, PF_Pixel16{0, 0, 0, 0}));
}

struct Case16 {
  const char* name;
  PF_Fixed x, y;
  PF_Pixel16 expected;
};

class Sampler16Table : public testing::TestWithParam<Case16> {};
// The last channel holds 65535, above the 32768 that stands for full, to show that a sampler does
// not clamp it.
TEST_P(Sampler16Table, Interpolates) {
  TestImage<PF_Pixel16> image(2, 2);
  image.At(0, 0) = {32768, 0, 1, 65535};
  image.At(1, 0) = {32768, 32768, 2, 65535};
  image.At(0, 1) = {0, 0, 3, 65535};
  image.At(1, 1) = {0, 32768, 4, 65535};
  const PF_SampPB params = sim::SamplerParamsFor(image.world());
  PF_Pixel16 got{};
  EXPECT_EQ(sim::subpixel_sample16(nullptr, GetParam().x, GetParam().y, &params, &got),
            PF_Err_NONE);
  EXPECT_TRUE(SamePixel(got, GetParam().expected)) << Describe(got);
}

// Centre weighs four pixels by 1/4: green is (1 + 2 + 3 + 4) / 4 = 2.5, rounded up to 3.
// HalfOutsideCorner has one pixel inside, also with weight 1/4, so 65535 / 4 = 16383.75 becomes
// 16384.
INSTANTIATE_TEST_SUITE_P(
    Table, Sampler16Table,
    testing::Values(Case16{"WholePixelKeepsMaximum", 0, 0, {32768, 0, 1, 65535}},
                    Case16{"Centre", kHalf, kHalf, {16384, 16384, 3, 65535}},
                    // 1 x 65535/65536 + 2 x 1/65536, rounded
                    Case16{"SmallestFraction", 1, 0, {32768, 1, 1, 65535}},
                    Case16{"LargestFraction", 65535, 0, {32768, 32768, 2, 65535}},
                    Case16{"HalfOutsideCorner", 65536 + kHalf, 65536 + kHalf, {0, 8192, 1, 16384}}),
    [](const testing::TestParamInfo<Case16>& info) { return std::string(info.param.name); });

struct CaseFloat {
  const char* name;
  PF_Fixed x, y;
  PF_PixelFloat expected;
};

class SamplerFloatTable : public testing::TestWithParam<CaseFloat> {};
TEST_P(SamplerFloatTable, Interpolates) {
  TestImage<PF_PixelFloat> image(2, 2, 1);
  image.At(0, 0) = {1.0f, 0.0f, -1.0f, 0.1f};
  image.At(1, 0) = {0.0f, 2.0f, 3.0f, 0.1f};
  image.At(0, 1) = {1.0f, 4.0f, 1e30f, 0.1f};
  image.At(1, 1) = {0.0f, 6.0f, 1e30f, 0.1f};
  const PF_SampPB params = sim::SamplerParamsFor(image.world());
  PF_PixelFloat got{};
  EXPECT_EQ(sim::subpixel_sample_float(nullptr, GetParam().x, GetParam().y, &params, &got),
            PF_Err_NONE);
  EXPECT_TRUE(SamePixel(got, GetParam().expected)) << Describe(got);
}

// QuarterAcross gives green -1 x 0.75 + 3 x 0.25 = 0, so negatives take part without clamping. In
// Centre, -1 and 3 vanish beside two values of 1e30, leaving 2e30 / 4 = 5e29.
INSTANTIATE_TEST_SUITE_P(
    Table, SamplerFloatTable,
    testing::Values(CaseFloat{"WholePixel", 65536, 0, {0.0f, 2.0f, 3.0f, 0.1f}},
                    CaseFloat{"QuarterAcross", kQuarter, 0, {0.75f, 0.5f, 0.0f, 0.1f}},
                    CaseFloat{"Centre", kHalf, kHalf, {0.5f, 3.0f, 5e29f, 0.1f}},
                    // 0.1f widened, weighted in double and rounded back to single precision.
                    CaseFloat{
                        "HalfOutside",
                        65536 + kHalf,
                        0,
                        {0.0f, 1.0f, 1.5f, static_cast<float>(static_cast<double>(0.1f) * 0.5)}},
                    CaseFloat{"FarOutside", INT32_MIN, INT32_MAX, {0.0f, 0.0f, 0.0f, 0.0f}}),
    [](const testing::TestParamInfo<CaseFloat>& info) { return std::string(info.param.name); });

// Every position, inside, on the edges and far outside, gives a defined
// sample; run under the sanitizers this checks the index arithmetic.
TEST(Sampler, AnyPositionIsDefined) {
  TestImage<PF_Pixel> image(5, 3);
  image.Fill({255, 255, 255, 255});
  const PF_SampPB params = sim::SamplerParamsFor(image.world());
  // Holds the limits of the type and both sides of pixel borders: 4 x 65536 is the last column and
  // 5 x 65536 the first one past it. The samples are not compared, just the result code.
  const PF_Fixed coordinates[] = {
      INT32_MIN, INT32_MIN + 1, -65537,    -65536,        -1,       0, 1, 65535,
      4 * 65536, 5 * 65536 - 1, 5 * 65536, INT32_MAX - 1, INT32_MAX};
  for (PF_Fixed x : coordinates) {
    for (PF_Fixed y : coordinates) {
      PF_Pixel out{};
      EXPECT_EQ(sim::subpixel_sample(nullptr, x, y, &params, &out), PF_Err_NONE);
    }
  }
}

// Channel values a sampler must carry through unchanged in kind: the range's
// ends, 16-bit values above 32768, and for float negatives, huge values,
// infinities, subnormals and NaN.
template <typename Pixel>
std::vector<decltype(Pixel{}.alpha)> ExtremeChannels() {
  // if constexpr drops the branches of the other types, so values such as 65535 or infinity are
  // not narrowed into a channel that cannot hold them.
  if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
    return {0, 1, 127, 128, 254, 255};
  } else if constexpr (std::is_same_v<Pixel, PF_Pixel16>) {
    return {0, 1, 16384, 32767, 32768, 32769, 65534, 65535};
  } else {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    return {0.0f,
            -0.0f,
            1.0f,
            0.5f,
            -1.0f,
            1e30f,
            -1e30f,
            kInf,
            -kInf,
            1e-40f,
            std::numeric_limits<float>::quiet_NaN()};
  }
}

// Bit for bit, except that any NaN matches any NaN.
template <typename Pixel>
bool SameBits(const Pixel& a, const Pixel& b) {
  // Comparing bytes tells -0.0 from 0.0, which == would not. NaN is let through first because its
  // payload bits may differ between implementations.
  if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
    auto same = [](float x, float y) {
      return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
    };
    return same(a.alpha, b.alpha) && same(a.red, b.red) && same(a.green, b.green) &&
           same(a.blue, b.blue);
  } else {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
}

template <typename Pixel>
using SampleFunction = PF_Err (*)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, Pixel*);

// Random and extreme images, positions inside, on the edges and outside,
// and the fractions at their ends: `fast` must give `portable`'s pixel.
template <typename Pixel>
void ExpectSameSamples(SampleFunction<Pixel> portable, SampleFunction<Pixel> fast) {
  constexpr A_long kWidth = 9, kHeight = 7;
  TestImage<Pixel> image(kWidth, kHeight, 2);
  const auto extremes = ExtremeChannels<Pixel>();
  // A fixed seed gives the same sequence of raw numbers on each run, so a mismatch can be
  // reproduced.
  std::mt19937 random(7);
  auto channel = [&]() -> decltype(Pixel{}.alpha) {
    // About one channel in four is an extreme value; the rest are spread over the integer range,
    // or from -0.5 to 2 for float.
    if (random() % 4 == 0) return extremes[random() % extremes.size()];
    if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
      return std::uniform_real_distribution<float>(-0.5f, 2.0f)(random);
    } else {
      return static_cast<decltype(Pixel{}.alpha)>(random());
    }
  };
  const PF_SampPB params = sim::SamplerParamsFor(image.world());
  const PF_Fixed fractions[] = {0, 1, 2, 32767, 32768, 32769, 65534, 65535};
  for (int picture = 0; picture < 20; ++picture) {
    for (A_long y = 0; y < kHeight; ++y)
      for (A_long x = 0; x < kWidth; ++x)
        image.At(x, y) = {channel(), channel(), channel(), channel()};
    for (int i = 0; i < 4000; ++i) {
      // Columns run from -2 to 10 around image columns 0 to 8, and rows from -2 to 8 around 0 to
      // 6. Columns -1 and 8 straddle an edge, while -2, 9 and 10 lie wholly outside.
      const PF_Fixed column = static_cast<PF_Fixed>(random() % (kWidth + 4)) - 2;
      const PF_Fixed row = static_cast<PF_Fixed>(random() % (kHeight + 4)) - 2;
      const bool edgeFractions = i % 2 == 0;
      const PF_Fixed fx = edgeFractions ? fractions[random() % 8] : random() & 0xFFFF;
      const PF_Fixed fy = edgeFractions ? fractions[random() % 8] : random() & 0xFFFF;
      // Unsigned arithmetic wraps in a defined way for negative columns: -1 becomes 0xFFFF0000,
      // and with a fraction of 32768 the cast back gives -32768, half a pixel left of column 0.
      const PF_Fixed x = static_cast<PF_Fixed>(static_cast<uint32_t>(column) * 65536u + fx);
      const PF_Fixed y = static_cast<PF_Fixed>(static_cast<uint32_t>(row) * 65536u + fy);
      Pixel expected{}, got{};
      ASSERT_EQ(portable(nullptr, x, y, &params, &expected), PF_Err_NONE);
      ASSERT_EQ(fast(nullptr, x, y, &params, &got), PF_Err_NONE);
      // ASSERT leaves just this helper, so a mismatch ends one comparison and the caller goes on
      // to the next pixel type.
      ASSERT_TRUE(SameBits(got, expected)) << "at (" << x << ", " << y << "): " << Describe(got)
                                           << " instead of " << Describe(expected);
    }
  }
}

// Every built-in implementation this CPU runs gives the portable one's results.
TEST(SamplerImplementations, MatchThePortableOneBitForBit) {
  const auto implementations = sim::SamplerImplementations();
  ASSERT_FALSE(implementations.empty());
  const sim::SamplerImplementation& portable = implementations.front();
  for (const sim::SamplerImplementation& implementation : implementations.subspan(1)) {
    // An implementation may use instructions this CPU lacks, and calling it could end the program.
    if (!implementation.runsHere) continue;
    SCOPED_TRACE(implementation.name);
    ExpectSameSamples<PF_Pixel>(portable.sample8, implementation.sample8);
    ExpectSameSamples<PF_Pixel16>(portable.sample16, implementation.sample16);
    ExpectSameSamples<PF_PixelFloat>(portable.sampleFloat, implementation.sampleFloat);
  }
}

// The functions the suites hand out answer like the portable implementation.
TEST(SamplerImplementations, PublicSamplersMatchThePortableOne) {
  const sim::SamplerImplementation& portable = sim::SamplerImplementations().front();
  ExpectSameSamples<PF_Pixel>(portable.sample8, sim::subpixel_sample);
  ExpectSameSamples<PF_Pixel16>(portable.sample16, sim::subpixel_sample16);
  ExpectSameSamples<PF_PixelFloat>(portable.sampleFloat, sim::subpixel_sample_float);
}

TEST(SquareRoot, CorrectlyRoundedIeee) {
  // 1.4142135623730951 is the double nearest to the square root of 2. Since -0.0 compares equal to
  // 0.0, its sign is tested by itself, and NaN needs isnan because it equals nothing, itself
  // included.
  EXPECT_EQ(sim::SquareRoot(100.0), 10.0);
  EXPECT_EQ(sim::SquareRoot(2.0), 1.4142135623730951);
  EXPECT_EQ(sim::SquareRoot(0.0), 0.0);
  EXPECT_TRUE(std::signbit(sim::SquareRoot(-0.0)));
  EXPECT_EQ(sim::SquareRoot(std::numeric_limits<double>::infinity()),
            std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(sim::SquareRoot(-1.0)));
}

}  // namespace
