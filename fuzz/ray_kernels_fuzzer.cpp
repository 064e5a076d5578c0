// The ray kernels and accumulators over a tiny input world, with every field
// of the RayContext, the pixel positions and the accumulators' arguments taken
// from the bytes: NaN, infinities, huge and denormal numbers alike.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "AE_EffectCB.h"
#include "ray_accumulators.h"
#include "ray_kernels.h"
#include "samplers.h"

namespace {

// Keeps a world to 64 pixels at most, so filling it uses few of the input's bytes.
constexpr A_long kMaxSide = 8;
// A ray's count may run to two billion samples; the sampler stops the ray
// past this many.
constexpr long kSampleBudget = 1 << 16;

// Thrown by the sampler to unwind out of a kernel or accumulator, whose own loop has no way to be
// told to stop.
struct OutOfSamples {};

// The budget is shared by all the rays of one input, while gSamplesTaken restarts with each call.
// Both are globals because the sampler's signature has no room for the harness's state.
long gSamplesLeft = 0;
long gSamplesTaken = 0;
PF_Err gSamplerResult = PF_Err_NONE;

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

// Maps a pixel type to the simulated sampler of its depth, so that Run can be written once for the
// three formats.
template <typename Pixel>
struct Depth;

template <>
struct Depth<PF_Pixel> {
  static constexpr auto kSample = sim::subpixel_sample;
};
template <>
struct Depth<PF_Pixel16> {
  static constexpr auto kSample = sim::subpixel_sample16;
};
template <>
struct Depth<PF_PixelFloat> {
  static constexpr auto kSample = sim::subpixel_sample_float;
};

// Stands in for the host's sampler in the context. It does the real sampling but returns
// gSamplerResult, so one chosen value, errors included, comes back from each sample of a run.
template <typename Pixel>
PF_Err CountedSampler(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                      Pixel* dst) {
  // The test sees the value before the decrement: with 1 left the sample is taken, and the next
  // call finds 0 and throws. A throw comes before the count, so gSamplesTaken holds completed
  // samples only.
  if (gSamplesLeft-- <= 0) throw OutOfSamples{};
  ++gSamplesTaken;
  Depth<Pixel>::kSample(effect_ref, x, y, params, dst);
  return gSamplerResult;
}

// Mixes listed edge values, raw bit patterns, quarter steps from -16 to 16 and a broad finite
// range, since random bits alone would seldom give plausible coordinates.
double AnyDouble(FuzzedDataProvider& in) {
  constexpr double kEdges[] = {0.0,
                               -0.0,
                               1.0,
                               -1.0,
                               0.5,
                               65536.0,
                               1e300,
                               -1e300,
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return kEdges[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kEdges) - 1)];
    case 1:
      return std::bit_cast<double>(in.ConsumeIntegral<uint64_t>());
    case 2:
      return static_cast<double>(in.ConsumeIntegralInRange<int32_t>(-64, 64)) / 4.0;
    default:
      return in.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
  }
}

template <typename Pixel>
Pixel AnyPixel(FuzzedDataProvider& in) {
  Pixel pixel;
  const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(sizeof pixel);
  // ConsumeBytes returns fewer bytes once the input runs short; the fill zeroes the remainder, so
  // no pixel holds uninitialised memory.
  std::fill(std::copy(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(&pixel)),
            reinterpret_cast<uint8_t*>(&pixel + 1), uint8_t{0});
  return pixel;
}

// The narrow range makes negative, zero and short counts common; the full range brings the
// extremes.
int32_t AnyInt(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.ConsumeIntegralInRange<int32_t>(-4, 64);
  return in.ConsumeIntegral<int32_t>();
}

template <typename Pixel>
void Run(FuzzedDataProvider& in) {
  // A side may be 0, which leaves the pixel vector empty while the world still has a valid
  // description.
  const A_long width = in.ConsumeIntegralInRange<A_long>(0, kMaxSide);
  const A_long height = in.ConsumeIntegralInRange<A_long>(0, kMaxSide);
  std::vector<Pixel> pixels(static_cast<std::size_t>(width * height));
  for (Pixel& pixel : pixels) pixel = AnyPixel<Pixel>(in);
  PF_EffectWorld input{};
  input.data = reinterpret_cast<PF_PixelPtr>(pixels.data());
  input.width = width;
  input.height = height;
  // Rows have no padding: 3 pixels of 4 bytes give 12. The last pixel thus ends the buffer, and a
  // read past it leaves the vector's elements.
  input.rowbytes = static_cast<A_long>(width * sizeof(Pixel));

  PF_UtilCallbacks utils{};
  // Only sqrt is filled in; the other callbacks remain null from the value initialisation, so the
  // kernels may use no other.
  utils.ansi.sqrt = sim::SquareRoot;
  PF_InData in_data{};
  in_data.utils = &utils;

  RayContext<Pixel> context{};
  // The list's order decides which bytes feed which field; reordering it changes what saved inputs
  // mean.
  for (double* field : {&context.limitX, &context.limitY, &context.centerX, &context.centerY,
                        &context.falloffOffset, &context.rayScale, &context.falloffGain,
                        &context.sampleDensity, &context.toFullX, &context.toFullY,
                        &context.fromFullX, &context.fromFullY, &context.fixedFromFullX,
                        &context.fixedFromFullY, &context.originOffsetX, &context.originOffsetY}) {
    *field = AnyDouble(in);
  }
  context.haloAlpha = in.ConsumeBool();
  context.color = AnyPixel<Pixel>(in);
  context.samplerParams.src = &input;
  context.inData = &in_data;
  context.sampler = CountedSampler<Pixel>;
  gSamplerResult = in.ConsumeBool() ? PF_Err_NONE : in.ConsumeIntegral<PF_Err>();

  // Up to four rays share one context and world, and the loop ends early when no bytes are left to
  // vary them.
  for (int call = 0; call < 4 && in.remaining_bytes() > 0; ++call) {
    Pixel out = AnyPixel<Pixel>(in);
    gSamplesTaken = 0;
    PF_Err result;
    try {
      if (in.ConsumeBool()) {
        const auto burst = static_cast<BurstMode>(in.ConsumeIntegralInRange<int32_t>(0, 4));
        const RayKernel<Pixel> kernel =
            ChooseRayKernel<Pixel>(burst, in.ConsumeBool(), context.haloAlpha != 0);
        // Some combinations may have no kernel; there is then no result to check.
        if (!kernel) continue;
        result = kernel(&context, AnyInt(in), AnyInt(in), nullptr, &out);
      } else {
        using All = RayAccumulators<Pixel>;
        constexpr RayAccumulator<Pixel> kAccumulators[] = {
            All::alpha, All::alphaHalo, All::alphaFade, All::alphaFadeHalo,
            All::color, All::colorHalo, All::colorFade, All::colorFadeHalo};
        // The index range must match the table's eight entries.
        const RayAccumulator<Pixel> accumulate = kAccumulators[in.ConsumeIntegralInRange(0, 7)];
        const int32_t n = AnyInt(in), count = AnyInt(in);
        const FixedPair start{AnyInt(in), AnyInt(in)}, step{AnyInt(in), AnyInt(in)};
        result = accumulate(context, n, count, start, step, &out);
      }
    } catch (const OutOfSamples&) {
      // The budget is spent and would make the next sample throw as well, so the whole input ends
      // here, without a result to check.
      return;
    }
    // The OR of the sampler's results, 0 for a ray without samples.
    Require(result == (gSamplesTaken > 0 ? gSamplerResult : PF_Err_NONE));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Globals outlive an input within the process, so the budget is refilled here; otherwise one
  // long ray would starve later inputs.
  gSamplesLeft = kSampleBudget;
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      Run<PF_Pixel>(in);
      break;
    case 1:
      Run<PF_Pixel16>(in);
      break;
    default:
      Run<PF_PixelFloat>(in);
      break;
  }
  return 0;
}
