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

#include "AE_Effect.h"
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

PF_Err AccumulateAlpha8(const RayContext8& context, int32_t n, int32_t count, FixedPair start,
                        FixedPair step, PF_Pixel* out);
PF_Err AccumulateAlphaHalo8(const RayContext8& context, int32_t n, int32_t count, FixedPair start,
                            FixedPair step, PF_Pixel* out);
PF_Err AccumulateAlphaFade8(const RayContext8& context, int32_t n, int32_t count, FixedPair start,
                            FixedPair step, PF_Pixel* out);
PF_Err AccumulateAlphaFadeHalo8(const RayContext8& context, int32_t n, int32_t count,
                                FixedPair start, FixedPair step, PF_Pixel* out);
PF_Err AccumulateColor8(const RayContext8& context, int32_t n, int32_t count, FixedPair start,
                        FixedPair step, PF_Pixel* out);
PF_Err AccumulateColorHalo8(const RayContext8& context, int32_t n, int32_t count, FixedPair start,
                            FixedPair step, PF_Pixel* out);
PF_Err AccumulateColorFade8(const RayContext8& context, int32_t n, int32_t count, FixedPair start,
                            FixedPair step, PF_Pixel* out);
PF_Err AccumulateColorFadeHalo8(const RayContext8& context, int32_t n, int32_t count,
                                FixedPair start, FixedPair step, PF_Pixel* out);

PF_Err AccumulateAlpha16(const RayContext16& context, int32_t n, int32_t count, FixedPair start,
                         FixedPair step, PF_Pixel16* out);
PF_Err AccumulateAlphaHalo16(const RayContext16& context, int32_t n, int32_t count, FixedPair start,
                             FixedPair step, PF_Pixel16* out);
PF_Err AccumulateAlphaFade16(const RayContext16& context, int32_t n, int32_t count, FixedPair start,
                             FixedPair step, PF_Pixel16* out);
PF_Err AccumulateAlphaFadeHalo16(const RayContext16& context, int32_t n, int32_t count,
                                 FixedPair start, FixedPair step, PF_Pixel16* out);
PF_Err AccumulateColor16(const RayContext16& context, int32_t n, int32_t count, FixedPair start,
                         FixedPair step, PF_Pixel16* out);
PF_Err AccumulateColorHalo16(const RayContext16& context, int32_t n, int32_t count, FixedPair start,
                             FixedPair step, PF_Pixel16* out);
PF_Err AccumulateColorFade16(const RayContext16& context, int32_t n, int32_t count, FixedPair start,
                             FixedPair step, PF_Pixel16* out);
PF_Err AccumulateColorFadeHalo16(const RayContext16& context, int32_t n, int32_t count,
                                 FixedPair start, FixedPair step, PF_Pixel16* out);

PF_Err AccumulateAlphaFloat(const RayContextFloat& context, int32_t n, int32_t count,
                            FixedPair start, FixedPair step, PF_PixelFloat* out);
PF_Err AccumulateAlphaHaloFloat(const RayContextFloat& context, int32_t n, int32_t count,
                                FixedPair start, FixedPair step, PF_PixelFloat* out);
PF_Err AccumulateAlphaFadeFloat(const RayContextFloat& context, int32_t n, int32_t count,
                                FixedPair start, FixedPair step, PF_PixelFloat* out);
PF_Err AccumulateAlphaFadeHaloFloat(const RayContextFloat& context, int32_t n, int32_t count,
                                    FixedPair start, FixedPair step, PF_PixelFloat* out);
PF_Err AccumulateColorFloat(const RayContextFloat& context, int32_t n, int32_t count,
                            FixedPair start, FixedPair step, PF_PixelFloat* out);
PF_Err AccumulateColorHaloFloat(const RayContextFloat& context, int32_t n, int32_t count,
                                FixedPair start, FixedPair step, PF_PixelFloat* out);
PF_Err AccumulateColorFadeFloat(const RayContextFloat& context, int32_t n, int32_t count,
                                FixedPair start, FixedPair step, PF_PixelFloat* out);
PF_Err AccumulateColorFadeHaloFloat(const RayContextFloat& context, int32_t n, int32_t count,
                                    FixedPair start, FixedPair step, PF_PixelFloat* out);

// The eight accumulators of one depth, so that code written once over the
// depths can name them.
template <typename Pixel>
struct RayAccumulators;

template <>
struct RayAccumulators<PF_Pixel> {
  static constexpr RayAccumulator<PF_Pixel> alpha = AccumulateAlpha8,
                                            alphaHalo = AccumulateAlphaHalo8,
                                            alphaFade = AccumulateAlphaFade8,
                                            alphaFadeHalo = AccumulateAlphaFadeHalo8,
                                            color = AccumulateColor8,
                                            colorHalo = AccumulateColorHalo8,
                                            colorFade = AccumulateColorFade8,
                                            colorFadeHalo = AccumulateColorFadeHalo8;
};

template <>
struct RayAccumulators<PF_Pixel16> {
  static constexpr RayAccumulator<PF_Pixel16> alpha = AccumulateAlpha16,
                                              alphaHalo = AccumulateAlphaHalo16,
                                              alphaFade = AccumulateAlphaFade16,
                                              alphaFadeHalo = AccumulateAlphaFadeHalo16,
                                              color = AccumulateColor16,
                                              colorHalo = AccumulateColorHalo16,
                                              colorFade = AccumulateColorFade16,
                                              colorFadeHalo = AccumulateColorFadeHalo16;
};

template <>
struct RayAccumulators<PF_PixelFloat> {
  static constexpr RayAccumulator<PF_PixelFloat> alpha = AccumulateAlphaFloat,
                                                 alphaHalo = AccumulateAlphaHaloFloat,
                                                 alphaFade = AccumulateAlphaFadeFloat,
                                                 alphaFadeHalo = AccumulateAlphaFadeHaloFloat,
                                                 color = AccumulateColorFloat,
                                                 colorHalo = AccumulateColorHaloFloat,
                                                 colorFade = AccumulateColorFadeFloat,
                                                 colorFadeHalo = AccumulateColorFadeHaloFloat;
};
