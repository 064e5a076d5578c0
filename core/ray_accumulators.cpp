/*
 * Reduces the samples along one ray to one output pixel, at three depths, with two weightings and
 * with or without the alpha fold. An entry point fixes these choices as template arguments; the
 * body it names keeps running sums and hands WalkRay a lambda that adds one sample to them. After
 * the walk the alpha sum is divided by the total weight of the nominal n, not of the samples
 * taken, so a ray cut short gives a weaker alpha. Colour is divided by the gathered alpha instead.
 */
#include "ray_accumulators.h"

#include <type_traits>

#include "channel_sums.h"

namespace {

// Sample k weighs 1 or n - k. With n = 4 the Fade weights are 4, 3, 2, 1, and their sum, 10, is
// what the divisors below give.
enum class Weighting { Uniform, Fade };

// Takes `count` samples from `start` in steps of `step`, hands each sampled
// pixel to `add` and returns the OR of the sampler results.
template <typename Pixel, typename Add>
PF_Err WalkRay(const RayContext<Pixel>& context, int32_t count, FixedPair start, FixedPair step,
               Add add) {
  // Held in locals: for all the compiler knows, the sampler could change the context.
  const SubpixelSampler<Pixel> sampler = context.sampler;
  const PF_ProgPtr effectRef = context.effectRef;
  // An address into the context, not a copy, so the context must outlive the walk.
  const PF_SampPB* const samplerParams = &context.samplerParams;
  // Non-zero once one call has failed. Different codes can merge (1 | 2 = 3), so it need not equal
  // a code the sampler returned.
  PF_Err result = PF_Err_NONE;
  // Unsigned, so that positions beyond the 32-bit range wrap around.
  uint32_t x = static_cast<uint32_t>(start.x);
  uint32_t y = static_cast<uint32_t>(start.y);
  const uint32_t stepX = static_cast<uint32_t>(step.x);
  const uint32_t stepY = static_cast<uint32_t>(step.y);
  // One buffer serves the whole walk: a call that writes nothing makes `add` see the previous
  // pixel again, or zeros on the first sample.
  Pixel sample{};
  for (int32_t k = 0; k < count; ++k) {
    // An error does not end the walk; the sample is still added, which keeps the weights in step
    // with the positions.
    result |= sampler(effectRef, static_cast<PF_Fixed>(x), static_cast<PF_Fixed>(y), samplerParams,
                      &sample);
    // Stepping after the call puts sample k at start + k * step, the first at `start` itself. A
    // negative step works too: -1 is 0xFFFFFFFF, and adding that subtracts 1.
    x += stepX;
    y += stepY;
    add(sample);
  }
  return result;
}

// With Halo, 8-bit alphas of 0 and 255 both become 0 and 200 becomes 55, so partly transparent
// pixels feed the ray. The return type follows the branch: the fold's type, or the plain channel
// type, which callers widen before multiplying.
template <typename Traits, bool Halo>
constexpr auto AlphaTerm(typename Traits::Channel a) {
  if constexpr (Halo) {
    return Traits::HaloFold(a);
  } else {
    return a;
  }
}

// n(n + 1) is formed in 64 bits: it leaves the 32-bit range from n = 46341 on.
constexpr int64_t TriangleTimesTwo(int32_t n) {
  // The 1 is added after widening, so n = 2147483647 does not overflow either.
  return static_cast<int64_t>(n) * (static_cast<int64_t>(n) + 1);
}

// The sum of the weights n, n - 1, ... 1 for Fade: n = 4 gives 20 / 2 = 10. One of n and n + 1 is
// even, so the integer halving loses nothing.
template <Weighting W>
constexpr float AlphaDivisor(int32_t n) {
  if constexpr (W == Weighting::Fade) {
    return static_cast<float>(TriangleTimesTwo(n) / 2);
  } else {
    return static_cast<float>(n);
  }
}

// Both Fade branches give 10 for n = 4, but one multiplies in single precision and the other
// converts an exact product. For large n they can round differently, so merging them could change
// stored alphas.
template <Weighting W, bool Halo>
constexpr float ColorDivisor(int32_t n) {
  if constexpr (W == Weighting::Uniform) {
    return static_cast<float>(n);
  } else if constexpr (Halo) {
    return (static_cast<float>(n) + 1.0f) * static_cast<float>(n) * 0.5f;
  } else {
    return static_cast<float>(TriangleTimesTwo(n)) * 0.5f;
  }
}

template <typename Pixel, Weighting W, bool Halo>
PF_Err AccumulateAlphaOf(const RayContext<Pixel>& context, int32_t n, int32_t count,
                         FixedPair start, FixedPair step, Pixel* out) {
  using Traits = PixelTraits<Pixel>;
  using Term = typename Traits::Term;
  // Single precision, so for long rays the result depends on the order in which samples are added.
  float sumA = 0.0f;
  // The integer weight n - k; 64 bits, so that no n and count can overflow it.
  int64_t w = n;
  const PF_Err result = WalkRay(context, count, start, step, [&](const Pixel& sample) {
    const auto a = AlphaTerm<Traits, Halo>(sample.alpha);
    if constexpr (W == Weighting::Fade) {
      // At 16 bits an alpha of 32768 times a weight of 65536 already exceeds 32 bits, hence the
      // product in Term; it is rounded once, on conversion.
      sumA += static_cast<float>(static_cast<Term>(a) * static_cast<Term>(w));
      --w;
    } else {
      sumA += static_cast<float>(a);
    }
  });
  // The fold peaks at half the range, so doubling restores full scale: 16384 becomes 32768. At 8
  // bits the peak is 127, which gives 254.
  if constexpr (Halo) sumA = sumA * 2.0f;
  out->alpha = Traits::Store(sumA / AlphaDivisor<W>(n));
  return result;
}

template <typename Pixel, Weighting W, bool Halo>
PF_Err AccumulateColorOf(const RayContext<Pixel>& context, int32_t n, int32_t count,
                         FixedPair start, FixedPair step, Pixel* out) {
  using Traits = PixelTraits<Pixel>;
  // Uniform rays form exact integer weights at 8 and 16 bits; triangular
  // ones weigh every sample in single precision at all depths.
  using Weight = std::conditional_t<W == Weighting::Fade, float, typename Traits::Term>;
  ChannelSums sums;
  // Whole weights are exact in single precision up to 16777216.
  float w = static_cast<float>(n);
  const PF_Err result = WalkRay(context, count, start, step, [&](const Pixel& sample) {
    const auto a = AlphaTerm<Traits, Halo>(sample.alpha);
    // Folded alphas of 0 add nothing, so opaque and empty areas cost only the sampler call.
    if (!Halo || a != 0) {
      // A NaN alpha compares unequal to 0, so it gets here and reaches the sums.
      Weight d = static_cast<Weight>(a);
      // Doubled per sample, not after the walk: the alpha sum also divides the colours, and
      // doubling it alone would halve them.
      if constexpr (Halo) d = d * 2;
      if constexpr (W == Weighting::Fade) d = d * w;
      sums.AddWeighted(sample, static_cast<float>(d));
    }
    // Outside the test above, so a skipped sample still uses up its weight: with n = 4 the third
    // sample weighs 2 whether or not the second was skipped.
    if constexpr (W == Weighting::Fade) w -= 1.0f;
  });
  const float sumA = sums.Alpha();
  // A NaN sum goes on to the divisions; only a sum of 0 or less leaves the colour.
  if (sumA <= 0.0f) {
    // Red, green and blue keep what `out` held before the call. BoostRgb passes over a pixel whose
    // alpha is 0, so they stay unbrightened too. Folded 16-bit alphas above 32768 can bring the
    // sum below 0.
    out->alpha = 0;
    return result;
  }
  // Divided by the nominal weight, so a cut ray fades here while the colours below do not depend
  // on n directly.
  out->alpha = Traits::Store(sumA / ColorDivisor<W, Halo>(n));
  out->red = Traits::Store(sums.Red() / sumA);
  out->green = Traits::Store(sums.Green() / sumA);
  out->blue = Traits::Store(sums.Blue() / sumA);
  return result;
}

}  // namespace

// With n = 4 and three samples of alpha 255, 255 and 0, the sum 510 / 4 = 127.5 is stored as 127.
PF_Err AccumulateAlpha8(const RayContext8& context, int32_t n, int32_t count, FixedPair start,
                        FixedPair step, PF_Pixel* out) {
  return AccumulateAlphaOf<PF_Pixel, Weighting::Uniform, false>(context, n, count, start, step,
                                                                out);
}

// Alphas 255 and 100 with n = 2 fold to 0 and 100; doubled and halved again, the result is 100.
PF_Err AccumulateAlphaHalo8(const RayContext8& context, int32_t n, int32_t count, FixedPair start,
                            FixedPair step, PF_Pixel* out) {
  return AccumulateAlphaOf<PF_Pixel, Weighting::Uniform, true>(context, n, count, start, step, out);
}

// Order matters: alphas 255, 255, 0 with n = 3 give (765 + 510) / 6 = 212, the reverse order (510
// + 255) / 6 = 127.
PF_Err AccumulateAlphaFade8(const RayContext8& context, int32_t n, int32_t count, FixedPair start,
                            FixedPair step, PF_Pixel* out) {
  return AccumulateAlphaOf<PF_Pixel, Weighting::Fade, false>(context, n, count, start, step, out);
}

// Alphas 200 and 100 with n = 2 fold to 55 and 100: (110 + 100) * 2 / 3 = 140.
PF_Err AccumulateAlphaFadeHalo8(const RayContext8& context, int32_t n, int32_t count,
                                FixedPair start, FixedPair step, PF_Pixel* out) {
  return AccumulateAlphaOf<PF_Pixel, Weighting::Fade, true>(context, n, count, start, step, out);
}

PF_Err AccumulateColor8(const RayContext8& context, int32_t n, int32_t count, FixedPair start,
                        FixedPair step, PF_Pixel* out) {
  return AccumulateColorOf<PF_Pixel, Weighting::Uniform, false>(context, n, count, start, step,
                                                                out);
}

PF_Err AccumulateColorHalo8(const RayContext8& context, int32_t n, int32_t count, FixedPair start,
                            FixedPair step, PF_Pixel* out) {
  return AccumulateColorOf<PF_Pixel, Weighting::Uniform, true>(context, n, count, start, step, out);
}

PF_Err AccumulateColorFade8(const RayContext8& context, int32_t n, int32_t count, FixedPair start,
                            FixedPair step, PF_Pixel* out) {
  return AccumulateColorOf<PF_Pixel, Weighting::Fade, false>(context, n, count, start, step, out);
}

PF_Err AccumulateColorFadeHalo8(const RayContext8& context, int32_t n, int32_t count,
                                FixedPair start, FixedPair step, PF_Pixel* out) {
  return AccumulateColorOf<PF_Pixel, Weighting::Fade, true>(context, n, count, start, step, out);
}

PF_Err AccumulateAlpha16(const RayContext16& context, int32_t n, int32_t count, FixedPair start,
                         FixedPair step, PF_Pixel16* out) {
  return AccumulateAlphaOf<PF_Pixel16, Weighting::Uniform, false>(context, n, count, start, step,
                                                                  out);
}

// An alpha of 40000 folds to -7232 and lowers the sum; a result below 0 is stored as 0.
PF_Err AccumulateAlphaHalo16(const RayContext16& context, int32_t n, int32_t count, FixedPair start,
                             FixedPair step, PF_Pixel16* out) {
  return AccumulateAlphaOf<PF_Pixel16, Weighting::Uniform, true>(context, n, count, start, step,
                                                                 out);
}

PF_Err AccumulateAlphaFade16(const RayContext16& context, int32_t n, int32_t count, FixedPair start,
                             FixedPair step, PF_Pixel16* out) {
  return AccumulateAlphaOf<PF_Pixel16, Weighting::Fade, false>(context, n, count, start, step, out);
}

PF_Err AccumulateAlphaFadeHalo16(const RayContext16& context, int32_t n, int32_t count,
                                 FixedPair start, FixedPair step, PF_Pixel16* out) {
  return AccumulateAlphaOf<PF_Pixel16, Weighting::Fade, true>(context, n, count, start, step, out);
}

PF_Err AccumulateColor16(const RayContext16& context, int32_t n, int32_t count, FixedPair start,
                         FixedPair step, PF_Pixel16* out) {
  return AccumulateColorOf<PF_Pixel16, Weighting::Uniform, false>(context, n, count, start, step,
                                                                  out);
}

PF_Err AccumulateColorHalo16(const RayContext16& context, int32_t n, int32_t count, FixedPair start,
                             FixedPair step, PF_Pixel16* out) {
  return AccumulateColorOf<PF_Pixel16, Weighting::Uniform, true>(context, n, count, start, step,
                                                                 out);
}

PF_Err AccumulateColorFade16(const RayContext16& context, int32_t n, int32_t count, FixedPair start,
                             FixedPair step, PF_Pixel16* out) {
  return AccumulateColorOf<PF_Pixel16, Weighting::Fade, false>(context, n, count, start, step, out);
}

PF_Err AccumulateColorFadeHalo16(const RayContext16& context, int32_t n, int32_t count,
                                 FixedPair start, FixedPair step, PF_Pixel16* out) {
  return AccumulateColorOf<PF_Pixel16, Weighting::Fade, true>(context, n, count, start, step, out);
}

PF_Err AccumulateAlphaFloat(const RayContextFloat& context, int32_t n, int32_t count,
                            FixedPair start, FixedPair step, PF_PixelFloat* out) {
  return AccumulateAlphaOf<PF_PixelFloat, Weighting::Uniform, false>(context, n, count, start, step,
                                                                     out);
}

// An alpha of 1.5 folds to -0.5, and as Store does not clamp, the result can be negative.
PF_Err AccumulateAlphaHaloFloat(const RayContextFloat& context, int32_t n, int32_t count,
                                FixedPair start, FixedPair step, PF_PixelFloat* out) {
  return AccumulateAlphaOf<PF_PixelFloat, Weighting::Uniform, true>(context, n, count, start, step,
                                                                    out);
}

PF_Err AccumulateAlphaFadeFloat(const RayContextFloat& context, int32_t n, int32_t count,
                                FixedPair start, FixedPair step, PF_PixelFloat* out) {
  return AccumulateAlphaOf<PF_PixelFloat, Weighting::Fade, false>(context, n, count, start, step,
                                                                  out);
}

PF_Err AccumulateAlphaFadeHaloFloat(const RayContextFloat& context, int32_t n, int32_t count,
                                    FixedPair start, FixedPair step, PF_PixelFloat* out) {
  return AccumulateAlphaOf<PF_PixelFloat, Weighting::Fade, true>(context, n, count, start, step,
                                                                 out);
}

PF_Err AccumulateColorFloat(const RayContextFloat& context, int32_t n, int32_t count,
                            FixedPair start, FixedPair step, PF_PixelFloat* out) {
  return AccumulateColorOf<PF_PixelFloat, Weighting::Uniform, false>(context, n, count, start, step,
                                                                     out);
}

PF_Err AccumulateColorHaloFloat(const RayContextFloat& context, int32_t n, int32_t count,
                                FixedPair start, FixedPair step, PF_PixelFloat* out) {
  return AccumulateColorOf<PF_PixelFloat, Weighting::Uniform, true>(context, n, count, start, step,
                                                                    out);
}

// A NaN alpha sum passes the test for 0 and is stored as NaN here, where the integer depths store
// 0.
PF_Err AccumulateColorFadeFloat(const RayContextFloat& context, int32_t n, int32_t count,
                                FixedPair start, FixedPair step, PF_PixelFloat* out) {
  return AccumulateColorOf<PF_PixelFloat, Weighting::Fade, false>(context, n, count, start, step,
                                                                  out);
}

PF_Err AccumulateColorFadeHaloFloat(const RayContextFloat& context, int32_t n, int32_t count,
                                    FixedPair start, FixedPair step, PF_PixelFloat* out) {
  return AccumulateColorOf<PF_PixelFloat, Weighting::Fade, true>(context, n, count, start, step,
                                                                 out);
}
