/*
 * Checks the functions that gather the samples along one ray into an output pixel, at 8 bits, 16
 * bits and float. Each call goes through a RayContext whose sampler hands out scripted pixels and
 * results in order and notes the positions asked for, so a test controls the input and sees how
 * the ray was walked. Tables give the output pixel before and after for each depth. Separate tests
 * cover the halo fold by itself and the rules all eight accumulators share: wrapping positions,
 * combined error codes and rays without samples.
 */
#include "ray_accumulators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ray_fixture.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Replays scripted pixels in order (the last one again past the end) and
// records every position asked for. Reached through the effect reference.
template <typename Pixel>
struct Script {
  std::vector<Pixel> pixels;
  std::vector<PF_Err> results;  // per sample; 0 past the end
  std::vector<FixedPair> positions;
  // The address the accumulator must pass on with each sample; it is compared as a pointer, not by
  // contents.
  const PF_SampPB* params = nullptr;
  bool paramsMatched = true;
};

template <typename Pixel>
PF_Err ScriptSampler(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                     Pixel* dst) {
  auto& script = *reinterpret_cast<Script<Pixel>*>(effectRef);
  const size_t k = script.positions.size();
  script.positions.push_back({x, y});
  // Goes false at the first sample with another address and stays so.
  script.paramsMatched = script.paramsMatched && params == script.params;
  *dst = script.pixels.empty() ? Pixel{} : script.pixels[std::min(k, script.pixels.size() - 1)];
  return k < script.results.size() ? script.results[k] : PF_Err_NONE;
}

// The context points at the script and the script back at the context's parameters, so an object
// of this type must stay where it was built: a copy would still refer to the original.
template <typename Pixel>
struct ScriptedContext {
  explicit ScriptedContext(std::vector<Pixel> pixels) {
    script.pixels = std::move(pixels);
    context.effectRef = reinterpret_cast<PF_ProgPtr>(&script);
    context.sampler = ScriptSampler<Pixel>;
    script.params = &context.samplerParams;
  }
  Script<Pixel> script;
  RayContext<Pixel> context{};
};

template <typename Pixel>
struct AccumulatorCase {
  const char* name;
  RayAccumulator<Pixel> accumulate;
  // Sets the divisor: n itself, or n (n + 1) / 2 where the weights fall off along the ray.
  int32_t n;
  // Samples really taken. It may be less than n, when a ray is cut short, without changing the
  // divisor; zero or less takes none.
  int32_t count;
  std::vector<Pixel> samples;
  Pixel before;    // the output pixel as the accumulator finds it
  Pixel expected;  // and as it leaves it
};

// Runs one accumulator from {0, 0} in steps of one whole pixel, 65536 in 16.16 fixed point, and
// checks the error code, the pixel and the number of samples.
template <typename Pixel>
void ExpectCase(const AccumulatorCase<Pixel>& c) {
  SCOPED_TRACE(c.name);
  ScriptedContext<Pixel> scripted(c.samples);
  Pixel out = c.before;
  EXPECT_EQ(c.accumulate(scripted.context, c.n, c.count, {0, 0}, {65536, 0}, &out), PF_Err_NONE);
  EXPECT_TRUE(SamePixel(out, c.expected))
      << "got " << Describe(out) << ", expected " << Describe(c.expected);
  // Exactly count samples, even where they add nothing to the sum; a negative count means none.
  EXPECT_EQ(scripted.script.positions.size(), static_cast<size_t>(std::max(c.count, 0)));
}

template <typename Pixel>
std::string CaseName(const testing::TestParamInfo<AccumulatorCase<Pixel>>& info) {
  return info.param.name;
}

// Alpha-only pixels for the alpha accumulators.
std::vector<PF_Pixel> Alphas8(std::initializer_list<A_u_char> alphas) {
  std::vector<PF_Pixel> pixels;
  // The colours are there to be ignored: an alpha accumulator that let 77, 88 or 99 through would
  // spoil the 1, 2, 3 expected in the output.
  for (A_u_char a : alphas) pixels.push_back({a, 77, 88, 99});
  return pixels;
}

// Alpha 9 has to be replaced in every case, while 1, 2 and 3 show whether the colours were
// written.
constexpr PF_Pixel kBefore8 = {9, 1, 2, 3};

using Case8 = AccumulatorCase<PF_Pixel>;
// With n = 4 the fading weights are 4, 3, 2, 1 and the divisor is 10, so AlphaFadeExample stores
// 255 x 7 / 10 = 178.5 as 178: fractions are cut, not rounded. A halo folds each alpha above the
// middle, 200 to 55, and doubles the quotient at the end: AlphaFadeHaloExample sums 55 x 4 + 100 x
// 3 + 50 x 2 = 620, and 620 / 10 x 2 = 124.
class Accumulators8 : public testing::TestWithParam<Case8> {};
TEST_P(Accumulators8, WritesExpectedPixel) { ExpectCase(GetParam()); }

// Colours are averaged with alpha as their weight and divided by the summed weight, not by n.
// ColorExample sums alpha to 340 and stores 340 / 4 = 85; its first colour is (255 x 200 + 85 x
// 100) / 340 = 175. ColorDoesNotDependOnN keeps 10, 20, 30 while alpha drops to 255 / 8 = 31.
// Where the weights add up to zero, as with transparent samples or opaque ones folded by a halo,
// the old colours stay. A ray cut short keeps its divisor: 4 x 255 / 10 = 102.
INSTANTIATE_TEST_SUITE_P(
    Table, Accumulators8,
    testing::Values(
        Case8{"AlphaFadeExample",
              AccumulateAlphaFade8,
              4,
              4,
              Alphas8({255, 255, 0, 0}),
              kBefore8,
              {178, 1, 2, 3}},
        Case8{"AlphaFadeHaloExample",
              AccumulateAlphaFadeHalo8,
              4,
              4,
              Alphas8({200, 100, 50, 0}),
              kBefore8,
              {124, 1, 2, 3}},
        Case8{"AlphaHaloExample",
              AccumulateAlphaHalo8,
              4,
              4,
              Alphas8({200, 100, 50, 0}),
              kBefore8,
              {102, 1, 2, 3}},
        Case8{"ColorExample",
              AccumulateColor8,
              4,
              2,
              {{255, 200, 100, 0}, {85, 100, 40, 255}},
              kBefore8,
              {85, 175, 85, 63}},
        Case8{"ColorFadeExample",
              AccumulateColorFade8,
              3,
              3,
              {{255, 100, 0, 0}, {255, 200, 0, 0}, {0, 50, 0, 0}},
              kBefore8,
              {212, 140, 0, 0}},
        Case8{"CutShortKeepsDivisor",
              AccumulateAlpha8,
              10,
              4,
              Alphas8({255}),
              kBefore8,
              {102, 1, 2, 3}},
        Case8{"ColorDoesNotDependOnN",
              AccumulateColor8,
              8,
              1,
              {{255, 10, 20, 30}},
              kBefore8,
              {31, 10, 20, 30}},
        Case8{"OpaqueUniform", AccumulateAlpha8, 5, 5, Alphas8({255}), kBefore8, {255, 1, 2, 3}},
        Case8{"OpaqueTriangular",
              AccumulateAlphaFade8,
              5,
              5,
              Alphas8({255}),
              kBefore8,
              {255, 1, 2, 3}},
        Case8{"OpaqueColorUniform",
              AccumulateColor8,
              5,
              5,
              {{255, 40, 50, 60}},
              kBefore8,
              {255, 40, 50, 60}},
        Case8{"OpaqueColorTriangular",
              AccumulateColorFade8,
              5,
              5,
              {{255, 40, 50, 60}},
              kBefore8,
              {255, 40, 50, 60}},
        Case8{"OpaqueHalo", AccumulateAlphaHalo8, 5, 5, Alphas8({255}), kBefore8, {0, 1, 2, 3}},
        Case8{"OpaqueFadeHalo",
              AccumulateAlphaFadeHalo8,
              5,
              5,
              Alphas8({255}),
              kBefore8,
              {0, 1, 2, 3}},
        Case8{"OpaqueColorHaloLeavesColour",
              AccumulateColorHalo8,
              5,
              5,
              {{255, 40, 50, 60}},
              kBefore8,
              {0, 1, 2, 3}},
        Case8{"OpaqueColorFadeHaloLeavesColour",
              AccumulateColorFadeHalo8,
              5,
              5,
              {{255, 40, 50, 60}},
              kBefore8,
              {0, 1, 2, 3}},
        Case8{"ColorHaloDoublesFold",
              AccumulateColorHalo8,
              2,
              2,
              {{200, 100, 0, 0}, {100, 200, 0, 0}},
              kBefore8,
              {155, 164, 0, 0}},
        Case8{"TransparentColourIgnored",
              AccumulateColor8,
              4,
              4,
              {{0, 255, 255, 255}},
              kBefore8,
              {0, 1, 2, 3}},
        Case8{"TransparentColourFadeIgnored",
              AccumulateColorFade8,
              4,
              4,
              {{0, 255, 255, 255}},
              kBefore8,
              {0, 1, 2, 3}},
        Case8{"NoSamplesAlpha", AccumulateAlpha8, 4, 0, Alphas8({255}), kBefore8, {0, 1, 2, 3}},
        Case8{"NegativeCountAlphaFade",
              AccumulateAlphaFade8,
              4,
              -1,
              Alphas8({255}),
              kBefore8,
              {0, 1, 2, 3}},
        Case8{"MinimumCountColor",
              AccumulateColor8,
              4,
              INT32_MIN,
              {{255, 9, 9, 9}},
              kBefore8,
              {0, 1, 2, 3}},
        Case8{"NoSamplesColorFadeHalo",
              AccumulateColorFadeHalo8,
              4,
              0,
              {{128, 9, 9, 9}},
              kBefore8,
              {0, 1, 2, 3}},
        // Divisions that leave the channel's range: 0 for a NaN, saturated otherwise.
        Case8{"ZeroDivisorSaturates",
              AccumulateAlpha8,
              0,
              1,
              Alphas8({255}),
              kBefore8,
              {255, 1, 2, 3}},
        Case8{
            "ZeroByZeroStoresZero", AccumulateAlpha8, 0, 0, Alphas8({255}), kBefore8, {0, 1, 2, 3}},
        Case8{"NegativeDivisorStoresZero",
              AccumulateAlpha8,
              -1,
              1,
              Alphas8({255}),
              kBefore8,
              {0, 1, 2, 3}},
        Case8{"MinimumNTriangular",
              AccumulateAlphaFade8,
              INT32_MIN,
              3,
              Alphas8({255}),
              kBefore8,
              {0, 1, 2, 3}},
        Case8{"MaximumNTriangular",
              AccumulateAlphaFadeHalo8,
              INT32_MAX,
              2,
              Alphas8({100}),
              kBefore8,
              {0, 1, 2, 3}},
        Case8{"MinimumNColor",
              AccumulateColor8,
              INT32_MIN,
              1,
              {{255, 10, 20, 30}},
              kBefore8,
              {0, 10, 20, 30}}),
    CaseName<PF_Pixel>);

std::vector<PF_Pixel16> Alphas16(std::initializer_list<A_u_short> alphas) {
  std::vector<PF_Pixel16> pixels;
  for (A_u_short a : alphas) pixels.push_back({a, 700, 800, 900});
  return pixels;
}

constexpr PF_Pixel16 kBefore16 = {9, 1, 2, 3};

using Case16 = AccumulatorCase<PF_Pixel16>;
// Opaque is 32768 at this depth, yet a quotient too large for the channel is stored as 65535, the
// limit of the type, as the row dividing 1 by 0 shows.
class Accumulators16 : public testing::TestWithParam<Case16> {};
TEST_P(Accumulators16, WritesExpectedPixel) { ExpectCase(GetParam()); }

// ColorProductsExact sums 32768 x 1 + 16384 x 32768 for its second colour; over the alpha sum of
// 49152 that is 10923.3, stored as 10923. In the rows at 50000 the product 2500050000 does not fit
// a signed 32-bit integer; halved it is the divisor, and 32768 x 50000 / 1250025000 = 1.3 is
// stored as 1. The halo row starts from 16384 and reaches the same 1.3 through the doubling. In
// AlphaAboveMaximumFoldsNegative, 40000 folds to -7232, so (-7232 + 16384) / 2 x 2 = 9152.
INSTANTIATE_TEST_SUITE_P(
    Table, Accumulators16,
    testing::Values(
        Case16{"OpaqueUniform",
               AccumulateAlpha16,
               3,
               3,
               Alphas16({32768}),
               kBefore16,
               {32768, 1, 2, 3}},
        Case16{"OpaqueTriangular",
               AccumulateAlphaFade16,
               3,
               3,
               Alphas16({32768}),
               kBefore16,
               {32768, 1, 2, 3}},
        Case16{
            "OpaqueHalo", AccumulateAlphaHalo16, 3, 3, Alphas16({32768}), kBefore16, {0, 1, 2, 3}},
        Case16{"ColorProductsExact",
               AccumulateColor16,
               2,
               2,
               {{32768, 32768, 1, 0}, {16384, 0, 32768, 3}},
               kBefore16,
               {24576, 21845, 10923, 1}},
        Case16{"ColorHaloDoublesFold",
               AccumulateColorHalo16,
               2,
               2,
               {{16384, 32768, 0, 0}, {24576, 0, 0, 0}},
               kBefore16,
               {24576, 21845, 0, 0}},
        // 50000 x 50001 / 2, not a 32-bit product wrapped around.
        Case16{"TriangularDivisorAt50000",
               AccumulateAlphaFade16,
               50000,
               1,
               Alphas16({32768}),
               kBefore16,
               {1, 1, 2, 3}},
        Case16{"ColorTriangularDivisorAt50000",
               AccumulateColorFade16,
               50000,
               1,
               {{32768, 5, 6, 7}},
               kBefore16,
               {1, 5, 6, 7}},
        Case16{"ColorFadeHaloDivisorAt50000",
               AccumulateColorFadeHalo16,
               50000,
               1,
               {{16384, 5, 6, 7}},
               kBefore16,
               {1, 5, 6, 7}},
        // Channels above 32768 fold to negative values, as float alphas above 1.0 do.
        Case16{"AlphaAboveMaximumFoldsNegative",
               AccumulateAlphaHalo16,
               2,
               2,
               Alphas16({40000, 16384}),
               kBefore16,
               {9152, 1, 2, 3}},
        Case16{"ZeroDivisorSaturatesToChannelType",
               AccumulateAlpha16,
               0,
               1,
               Alphas16({1}),
               kBefore16,
               {65535, 1, 2, 3}},
        Case16{"NoSamplesColor",
               AccumulateColor16,
               5,
               0,
               {{32768, 9, 9, 9}},
               kBefore16,
               {0, 1, 2, 3}}),
    CaseName<PF_Pixel16>);

constexpr PF_PixelFloat kBeforeFloat = {0.25f, 0.5f, 0.75f, 2.0f};

using CaseFloat = AccumulatorCase<PF_PixelFloat>;
// Nothing is clamped at this depth: results above 1, below 0 and NaN are stored as they come,
// where the integer depths saturate or store 0.
class AccumulatorsFloat : public testing::TestWithParam<CaseFloat> {};
TEST_P(AccumulatorsFloat, WritesExpectedPixel) { ExpectCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Table, AccumulatorsFloat,
    testing::Values(CaseFloat{"AlphaFadeExample",
                              AccumulateAlphaFadeFloat,
                              4,
                              4,
                              {{1.0f, 0, 0, 0}, {1.0f, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
                              kBeforeFloat,
                              {0.7f, 0.5f, 0.75f, 2.0f}},
                    CaseFloat{"AboveOneUnclamped",
                              AccumulateAlphaFloat,
                              2,
                              2,
                              {{2.0f, 0, 0, 0}},
                              kBeforeFloat,
                              {2.0f, 0.5f, 0.75f, 2.0f}},
                    CaseFloat{"HaloFoldAboveOneLowersSum",
                              AccumulateAlphaHaloFloat,
                              2,
                              2,
                              {{1.5f, 0, 0, 0}, {0.25f, 0, 0, 0}},
                              kBeforeFloat,
                              {-0.25f, 0.5f, 0.75f, 2.0f}},
                    CaseFloat{"ColourUnclamped",
                              AccumulateColorFloat,
                              1,
                              1,
                              {{1.0f, 2.0f, -1.0f, 0.5f}},
                              kBeforeFloat,
                              {1.0f, 2.0f, -1.0f, 0.5f}},
                    CaseFloat{"ColorHaloSkipsFoldedZero",
                              AccumulateColorHaloFloat,
                              4,
                              2,
                              {{1.0f, 9.0f, 9.0f, 9.0f}, {0.5f, 0.25f, 0.5f, 1.0f}},
                              kBeforeFloat,
                              {0.25f, 0.25f, 0.5f, 1.0f}},
                    CaseFloat{"ColorFadeHaloSkipsAndStillWeighs",
                              AccumulateColorFadeHaloFloat,
                              2,
                              2,
                              {{0.0f, 9.0f, 9.0f, 9.0f}, {0.5f, 0.25f, 0.5f, 1.0f}},
                              kBeforeFloat,
                              {1.0f / 3.0f, 0.25f, 0.5f, 1.0f}},
                    CaseFloat{"NaNAlphaIsNotFoldedZero",
                              AccumulateColorHaloFloat,
                              2,
                              1,
                              {{kNaN, 0.5f, 0.5f, 0.5f}},
                              kBeforeFloat,
                              {kNaN, kNaN, kNaN, kNaN}},
                    CaseFloat{"TriangularDivisorAt50000",
                              AccumulateAlphaFadeFloat,
                              50000,
                              1,
                              {{1.0f, 0, 0, 0}},
                              kBeforeFloat,
                              {50000.0f / 1250025000.0f, 0.5f, 0.75f, 2.0f}},
                    CaseFloat{"ZeroByZeroStoredUnchanged",
                              AccumulateAlphaFloat,
                              0,
                              0,
                              {{1.0f, 0, 0, 0}},
                              kBeforeFloat,
                              {kNaN, 0.5f, 0.75f, 2.0f}},
                    CaseFloat{"NoSamplesColor",
                              AccumulateColorFadeFloat,
                              3,
                              0,
                              {{1.0f, 0, 0, 0}},
                              kBeforeFloat,
                              {0.0f, 0.5f, 0.75f, 2.0f}}),
    CaseName<PF_PixelFloat>);

struct FoldCase {
  const char* name;
  // A double holds every value of the 8-bit, 16-bit and float channels exactly, so the results can
  // be compared with plain equality.
  double folded;
  double expected;
};

class HaloFoldEdges : public testing::TestWithParam<FoldCase> {};
TEST_P(HaloFoldEdges, Folds) { EXPECT_EQ(GetParam().folded, GetParam().expected); }

// Values up to the middle stay; those above become the maximum minus the value. In 8 bits the
// middle falls between two codes, so 127 stays and 128 becomes 255 - 128 = 127 as well. In 16 bits
// the maximum is 32768 and 16384 is the peak: 16385 becomes 16383. Floats above 1 fold below zero,
// 1.5 to -0.5, and negative ones are left as they are.
INSTANTIATE_TEST_SUITE_P(
    Table, HaloFoldEdges,
    testing::Values(FoldCase{"Bits16At16384Stays", HaloFold(A_u_short{16384}), 16384},
                    FoldCase{"Bits16At16385", HaloFold(A_u_short{16385}), 16383},
                    FoldCase{"Bits16At32768", HaloFold(A_u_short{32768}), 0},
                    FoldCase{"Bits16At0", HaloFold(A_u_short{0}), 0},
                    FoldCase{"Bits8At127Stays", HaloFold(A_u_char{127}), 127},
                    FoldCase{"Bits8At128", HaloFold(A_u_char{128}), 127},
                    FoldCase{"Bits8At255", HaloFold(A_u_char{255}), 0},
                    FoldCase{"FloatAtHalfStays", HaloFold(0.5f), 0.5},
                    FoldCase{"FloatAtThreeQuarters", HaloFold(0.75f), 0.25},
                    FoldCase{"FloatAtOne", HaloFold(1.0f), 0.0},
                    FoldCase{"FloatAboveOne", HaloFold(1.5f), -0.5},
                    FoldCase{"FloatNegativeStays", HaloFold(-0.25f), -0.25}),
    [](const testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

// Kept out of the table because EXPECT_EQ on two NaNs fails.
TEST(HaloFold, KeepsNaN) { EXPECT_TRUE(std::isnan(HaloFold(kNaN))); }

// What holds for every accumulator at every depth.
template <typename Pixel>
class EveryAccumulator : public testing::Test {
 protected:
  using A = RayAccumulators<Pixel>;
  const std::vector<std::pair<const char*, RayAccumulator<Pixel>>> all = {
      {"Alpha", A::alpha},         {"AlphaHalo", A::alphaHalo},
      {"AlphaFade", A::alphaFade}, {"AlphaFadeHalo", A::alphaFadeHalo},
      {"Color", A::color},         {"ColorHalo", A::colorHalo},
      {"ColorFade", A::colorFade}, {"ColorFadeHalo", A::colorFadeHalo}};
};

using Depths = testing::Types<PF_Pixel, PF_Pixel16, PF_PixelFloat>;
TYPED_TEST_SUITE(EveryAccumulator, Depths);

// Both coordinates pass the 32-bit limits on the way. In x, INT32_MAX - 65535 plus 65536 wraps to
// INT32_MIN; in y, -2 plus INT32_MIN wraps to INT32_MAX - 1, and the same step again returns to
// -2. Positions have to be stepped with defined wrap-around, as overflow in plain signed addition
// is undefined.
TYPED_TEST(EveryAccumulator, StepsWithWrapAroundAndOrsEveryResult) {
  for (const auto& [name, accumulate] : this->all) {
    SCOPED_TRACE(name);
    // One transparent pixel, replayed for all four samples: even samples that add nothing have to
    // be taken.
    ScriptedContext<TypeParam> scripted({TypeParam{}});
    // Distinct bits, with one success among them, so the combined value shows which samples'
    // results got in.
    scripted.script.results = {0x1, 0, 0x4, 0x100};
    TypeParam out{};
    const PF_Err result =
        accumulate(scripted.context, 4, 4, {INT32_MAX - 65535, -2}, {65536, INT32_MIN}, &out);
    // 0x1 | 0x4 | 0x100: a failing sample does not end the ray, and a later success does not wipe
    // out an earlier error.
    EXPECT_EQ(result, 0x105);
    EXPECT_TRUE(scripted.script.paramsMatched);
    const std::vector<std::pair<PF_Fixed, PF_Fixed>> expected = {
        {INT32_MAX - 65535, -2},
        {INT32_MIN, INT32_MAX - 1},
        {INT32_MIN + 65536, -2},
        {INT32_MIN + 131072, INT32_MAX - 1}};
    ASSERT_EQ(scripted.script.positions.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(scripted.script.positions[k].x, expected[k].first) << "sample " << k;
      EXPECT_EQ(scripted.script.positions[k].y, expected[k].second) << "sample " << k;
    }
  }
}

// Each of the three counts means an empty ray. Its alpha, 0 / 6, replaces the 7, while 8, 9 and 10
// stay because no weight was gathered. With n at 0 the float depth would store NaN instead, so n
// is 6 here.
TYPED_TEST(EveryAccumulator, NoSamplesWritesAlphaZeroOnly) {
  for (int32_t count : {0, -1, INT32_MIN}) {
    for (const auto& [name, accumulate] : this->all) {
      SCOPED_TRACE(std::string(name) + " count " + std::to_string(count));
      ScriptedContext<TypeParam> scripted({TypeParam{1, 1, 1, 1}});
      TypeParam out = {7, 8, 9, 10};
      EXPECT_EQ(accumulate(scripted.context, 6, count, {0, 0}, {1, 1}, &out), PF_Err_NONE);
      EXPECT_TRUE(SamePixel(out, TypeParam{0, 8, 9, 10})) << Describe(out);
      // The sampler must not be called at all, not even for a pixel that is then dropped.
      EXPECT_TRUE(scripted.script.positions.empty());
    }
  }
}

}  // namespace
