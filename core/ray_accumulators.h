// The inner loops of the rays: each takes `count` samples through the
// context's sub-pixel sampler, from `start` in steps of `step` (16.16 in the
// input world's pixel grid, advanced with 32-bit wrap-around), and reduces
// them to the output pixel. `n` is the ray's nominal sample number; it sets
// the weights and divisors whatever the count. A count of 0 or less takes no
// sample. Each returns the OR of its sampler results.
//
// The AccumulateAlpha... functions write only the alpha of `out`. The
// AccumulateColor... functions write all four channels, or only alpha (0)
// when the ray gathered no alpha greater than 0. At 8 and 16 bits a value is
// stored truncated toward zero, 0 for a NaN and saturated to the channel
// type's range otherwise; float values are stored unclamped.
#pragma once

#include <cstdint>
#include <type_traits>

#include "AE_Effect.h"
#include "channel_sums.h"
#include "pixel_traits.h"
#include "ray_context.h"

// A 16.16 position or step in the input world's pixel grid.
struct FixedPair {
  PF_Fixed x;
  PF_Fixed y;
};

template <typename Pixel>
using RayAccumulator = PF_Err (*)(const RayContext<Pixel>& context, int32_t n, int32_t count,
                                  FixedPair start, FixedPair step, Pixel* out);

// Folds a sampled alpha about the middle of its range: kept up to 127, 16384
// or 0.5 (and a NaN), otherwise mirrored to 255 - a, 32768 - a or 1 - a.
// A 16-bit alpha above 32768 folds to a negative value.
constexpr int32_t HaloFold(A_u_char a) { return PixelTraits<PF_Pixel>::HaloFold(a); }
constexpr int32_t HaloFold(A_u_short a) { return PixelTraits<PF_Pixel16>::HaloFold(a); }
constexpr float HaloFold(float a) { return PixelTraits<PF_PixelFloat>::HaloFold(a); }

// Uniform rays weigh every sample alike; Fade rays weigh sample k by n - k.
enum class Weighting { Uniform, Fade };

namespace ray_accumulation {

// Takes `count` samples from `start` in steps of `step`, hands each sampled
// pixel to `add` in order and returns the OR of the sampler results. Inlined,
// so that the sums `add` keeps stay in registers.
template <typename Pixel, typename Add>
[[gnu::always_inline]] inline PF_Err WalkRay(const RayContext<Pixel>& context, int32_t count,
                                             FixedPair start, FixedPair step, Add add) {
  // Held in locals: for all the compiler knows, the sampler could change the context.
  const SubpixelSampler<Pixel> sampler = context.sampler;
  const PF_ProgPtr effectRef = context.effectRef;
  const PF_SampPB* const samplerParams = &context.samplerParams;
  PF_Err result = PF_Err_NONE;
  // Unsigned, so that positions beyond the 32-bit range wrap around.
  uint32_t x = static_cast<uint32_t>(start.x);
  uint32_t y = static_cast<uint32_t>(start.y);
  const uint32_t stepX = static_cast<uint32_t>(step.x);
  const uint32_t stepY = static_cast<uint32_t>(step.y);
  // A batch of samples is taken, then added: every call clobbers the vector
  // registers, so sums added between calls would go through memory, one
  // sample's sum waiting on the last. Sixteen by measurement (8 and 32 slower).
  constexpr int32_t kBatch = 16;
  Pixel batch[kBatch]{};
  for (int32_t done = 0; done < count;) {
    const int32_t size = count - done < kBatch ? count - done : kBatch;
    for (int32_t i = 0; i < size; ++i) {
      result |= sampler(effectRef, static_cast<PF_Fixed>(x), static_cast<PF_Fixed>(y),
                        samplerParams, &batch[i]);
      x += stepX;
      y += stepY;
    }
    for (int32_t i = 0; i < size; ++i) add(batch[i]);
    done += size;
  }
  return result;
}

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
  return static_cast<int64_t>(n) * (static_cast<int64_t>(n) + 1);
}

template <Weighting W>
constexpr float AlphaDivisor(int32_t n) {
  if constexpr (W == Weighting::Fade) {
    return static_cast<float>(TriangleTimesTwo(n) / 2);
  } else {
    return static_cast<float>(n);
  }
}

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

}  // namespace ray_accumulation

// The two bodies, over depth, weighting and Halo Alpha: AccumulateAlphaOf
// reduces alpha alone, AccumulateColorOf all four channels.
template <typename Pixel, Weighting W, bool Halo>
PF_Err AccumulateAlphaOf(const RayContext<Pixel>& context, int32_t n, int32_t count,
                         FixedPair start, FixedPair step, Pixel* out) {
  using Traits = PixelTraits<Pixel>;
  using Term = typename Traits::Term;
  float sumA = 0.0f;
  // The integer weight n - k; 64 bits, so that no n and count can overflow it.
  int64_t w = n;
  const PF_Err result =
      ray_accumulation::WalkRay(context, count, start, step, [&](const Pixel& sample) {
        const auto a = ray_accumulation::AlphaTerm<Traits, Halo>(sample.alpha);
        if constexpr (W == Weighting::Fade) {
          sumA += static_cast<float>(static_cast<Term>(a) * static_cast<Term>(w));
          --w;
        } else {
          sumA += static_cast<float>(a);
        }
      });
  if constexpr (Halo) sumA = sumA * 2.0f;
  out->alpha = Traits::Store(sumA / ray_accumulation::AlphaDivisor<W>(n));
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
  float w = static_cast<float>(n);
  const PF_Err result =
      ray_accumulation::WalkRay(context, count, start, step, [&](const Pixel& sample) {
        const auto a = ray_accumulation::AlphaTerm<Traits, Halo>(sample.alpha);
        // Folded alphas of 0 add nothing, so opaque and empty areas cost only the sampler call.
        if (!Halo || a != 0) {
          Weight d = static_cast<Weight>(a);
          if constexpr (Halo) d = d * 2;
          if constexpr (W == Weighting::Fade) d = d * w;
          sums.AddWeighted(sample, static_cast<float>(d));
        }
        if constexpr (W == Weighting::Fade) w -= 1.0f;
      });
  const float sumA = sums.Alpha();
  // A NaN sum goes on to the divisions; only a sum of 0 or less leaves the colour.
  if (sumA <= 0.0f) {
    out->alpha = 0;
    return result;
  }
  out->alpha = Traits::Store(sumA / ray_accumulation::ColorDivisor<W, Halo>(n));
  out->red = Traits::Store(sums.Red() / sumA);
  out->green = Traits::Store(sums.Green() / sumA);
  out->blue = Traits::Store(sums.Blue() / sumA);
  return result;
}

// The eight accumulators of one depth, so that code written once over the
// depths can name them.
template <typename Pixel>
struct RayAccumulators {
  static constexpr RayAccumulator<Pixel>
      alpha = AccumulateAlphaOf<Pixel, Weighting::Uniform, false>,
      alphaHalo = AccumulateAlphaOf<Pixel, Weighting::Uniform, true>,
      alphaFade = AccumulateAlphaOf<Pixel, Weighting::Fade, false>,
      alphaFadeHalo = AccumulateAlphaOf<Pixel, Weighting::Fade, true>,
      color = AccumulateColorOf<Pixel, Weighting::Uniform, false>,
      colorHalo = AccumulateColorOf<Pixel, Weighting::Uniform, true>,
      colorFade = AccumulateColorOf<Pixel, Weighting::Fade, false>,
      colorFadeHalo = AccumulateColorOf<Pixel, Weighting::Fade, true>;
};

// The named accumulators of one depth: AccumulateAlpha8 ... AccumulateColorFadeHaloFloat.
#define SOLVANE_NAME_ACCUMULATORS(Pixel, Depth)                                                   \
  inline constexpr auto& AccumulateAlpha##Depth = *RayAccumulators<Pixel>::alpha;                 \
  inline constexpr auto& AccumulateAlphaHalo##Depth = *RayAccumulators<Pixel>::alphaHalo;         \
  inline constexpr auto& AccumulateAlphaFade##Depth = *RayAccumulators<Pixel>::alphaFade;         \
  inline constexpr auto& AccumulateAlphaFadeHalo##Depth = *RayAccumulators<Pixel>::alphaFadeHalo; \
  inline constexpr auto& AccumulateColor##Depth = *RayAccumulators<Pixel>::color;                 \
  inline constexpr auto& AccumulateColorHalo##Depth = *RayAccumulators<Pixel>::colorHalo;         \
  inline constexpr auto& AccumulateColorFade##Depth = *RayAccumulators<Pixel>::colorFade;         \
  inline constexpr auto& AccumulateColorFadeHalo##Depth = *RayAccumulators<Pixel>::colorFadeHalo;

SOLVANE_NAME_ACCUMULATORS(PF_Pixel, 8)
SOLVANE_NAME_ACCUMULATORS(PF_Pixel16, 16)
SOLVANE_NAME_ACCUMULATORS(PF_PixelFloat, Float)
#undef SOLVANE_NAME_ACCUMULATORS
