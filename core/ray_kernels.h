// The eighteen per-pixel ray kernels, with the host's per-pixel iteration
// signature: refcon is the frame's RayContext (read only), x and y the pixel's
// column and row in the output world, `in` unused, `out` the pixel written.
// Each returns the OR of its sampler results.
#pragma once

#include <cmath>
#include <cstdint>

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "burst_mode.h"
#include "pixel_traits.h"
#include "ray_accumulators.h"
#include "ray_context.h"

template <typename Pixel>
using RayKernel = PF_Err (*)(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out);

// The kernel body over depth, Burst mode, colour source and Halo Alpha.
namespace ray_kernel {

template <typename Pixel>
void BoostRgb(Pixel* pixel, double factor) {
  using Traits = PixelTraits<Pixel>;
  if (pixel->alpha == 0 || factor == 1.0) return;
  pixel->red = Traits::Boost(pixel->red, factor);
  pixel->green = Traits::Boost(pixel->green, factor);
  pixel->blue = Traits::Boost(pixel->blue, factor);
}

// floor(t) + 2 with 32-bit wrap-around; a NaN or out-of-range t floors to INT32_MIN.
inline int32_t NominalSamples(double t) {
  const bool belowWhole = t < 0.0 && std::trunc(t) != t;
  const uint32_t floor = static_cast<uint32_t>(TruncToInt32(t)) - (belowWhole ? 1u : 0u);
  return static_cast<int32_t>(floor + 2u);
}

// The ray is cut where its end, taken from the pixel's position in every
// mode, crosses a bound at -1 or at the limit; a bound never lengthens it.
inline int32_t SampleCount(double limitX, double limitY, double posX, double posY, double vecX,
                           double vecY, int32_t n, int32_t k) {
  const double nd = n;
  int32_t count = n;
  const double ex = vecX + posX;
  if (ex > limitX || ex < -1.0) {
    // Truncated before 1 is added or K subtracted, in 32-bit wrap-around.
    const uint32_t xb =
        ex > limitX
            ? static_cast<uint32_t>(TruncToInt32(((limitX - posX) * nd) / vecX)) + 1u
            : static_cast<uint32_t>(k) - static_cast<uint32_t>(TruncToInt32((nd * posX) / vecX));
    if (static_cast<int32_t>(xb) < n) count = static_cast<int32_t>(xb);
  }
  const double ey = vecY + posY;
  if (ey > limitY || ey < -1.0) {
    // Formed whole in double and truncated last; a NaN is not greater.
    const double c = ey > limitY ? ((limitY - posY) * nd) / vecY + 1.0
                                 : static_cast<double>(k) - (nd * posY) / vecY;
    if (!(c > static_cast<double>(count))) count = TruncToInt32(c);
  }
  return count;
}

template <typename Pixel, BurstMode Mode, bool SetColor, bool Halo>
PF_Err RayKernelOf(void* refcon, A_long x, A_long y, Pixel* /*in*/, Pixel* out) {
  const auto& context = *static_cast<const RayContext<Pixel>*>(refcon);
  constexpr Weighting kWeighting = Mode == BurstMode::Fade ? Weighting::Fade : Weighting::Uniform;
  constexpr RayAccumulator<Pixel> kAccumulate = SetColor
                                                    ? AccumulateAlphaOf<Pixel, kWeighting, Halo>
                                                    : AccumulateColorOf<Pixel, kWeighting, Halo>;
  constexpr int32_t kLowerBound = Mode == BurstMode::Straight && SetColor ? 1 : 2;

  if constexpr (SetColor) *out = context.color;
  const double posX = (static_cast<double>(x) + context.originOffsetX) * context.toFullX;
  const double posY = (static_cast<double>(y) + context.originOffsetY) * context.toFullY;
  const double vecX = (posX - context.centerX) * context.rayScale;
  const double vecY = (posY - context.centerY) * context.rayScale;
  const double distance = context.inData->utils->ansi.sqrt(vecY * vecY + vecX * vecX);
  const int32_t n = NominalSamples(distance * context.sampleDensity);

  FixedPair start;
  if constexpr (Mode == BurstMode::Center) {
    start = {TruncToInt32((posX - vecX * 0.5) * context.fixedFromFullX),
             TruncToInt32((posY - vecY * 0.5) * context.fixedFromFullY)};
  } else {
    start = {TruncToInt32(context.fixedFromFullX * posX),
             TruncToInt32(context.fixedFromFullY * posY)};
  }
  // Multiplied by the reciprocal and truncated once, so the samples fall
  // slightly short of the exact positions.
  const double reciprocal = 1.0 / static_cast<double>(n);
  const FixedPair step = {TruncToInt32((context.fixedFromFullX * vecX) * reciprocal),
                          TruncToInt32((context.fixedFromFullY * vecY) * reciprocal)};
  const int32_t count =
      SampleCount(context.limitX, context.limitY, posX, posY, vecX, vecY, n, kLowerBound);

  const PF_Err result = kAccumulate(context, n, count, start, step, out);
  BoostRgb(out, context.falloffGain / (distance + context.falloffOffset) + 1.0);
  return result;
}

// Halo Alpha as the context gives it, for the named kernels.
template <typename Pixel, BurstMode Mode, bool SetColor>
PF_Err RayKernelReadingHalo(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out) {
  const bool halo = static_cast<const RayContext<Pixel>*>(refcon)->haloAlpha != 0;
  return halo ? RayKernelOf<Pixel, Mode, SetColor, true>(refcon, x, y, in, out)
              : RayKernelOf<Pixel, Mode, SetColor, false>(refcon, x, y, in, out);
}

}  // namespace ray_kernel

// The eighteen named kernels, six per depth, read Halo Alpha from the
// context for each pixel; ChooseRayKernel settles it once per frame instead.
#define SOLVANE_NAME_KERNELS(Pixel, Depth)                                 \
  inline constexpr auto& StraightSetColorKernel##Depth =                   \
      ray_kernel::RayKernelReadingHalo<Pixel, BurstMode::Straight, true>;  \
  inline constexpr auto& CenterSetColorKernel##Depth =                     \
      ray_kernel::RayKernelReadingHalo<Pixel, BurstMode::Center, true>;    \
  inline constexpr auto& FadeSetColorKernel##Depth =                       \
      ray_kernel::RayKernelReadingHalo<Pixel, BurstMode::Fade, true>;      \
  inline constexpr auto& StraightInputColorKernel##Depth =                 \
      ray_kernel::RayKernelReadingHalo<Pixel, BurstMode::Straight, false>; \
  inline constexpr auto& CenterInputColorKernel##Depth =                   \
      ray_kernel::RayKernelReadingHalo<Pixel, BurstMode::Center, false>;   \
  inline constexpr auto& FadeInputColorKernel##Depth =                     \
      ray_kernel::RayKernelReadingHalo<Pixel, BurstMode::Fade, false>;

SOLVANE_NAME_KERNELS(PF_Pixel, 8)
SOLVANE_NAME_KERNELS(PF_Pixel16, 16)
SOLVANE_NAME_KERNELS(PF_PixelFloat, Float)
#undef SOLVANE_NAME_KERNELS

// The kernel for a Burst mode, colour source and Halo Alpha at a depth
// (PF_Pixel, PF_Pixel16 or PF_PixelFloat), with Halo Alpha settled here rather
// than per pixel; nullptr for a Burst value outside 1..3. It gives the pixels
// of the named kernel with the context's haloAlpha equal to `haloAlpha`.
template <typename Pixel>
RayKernel<Pixel> ChooseRayKernel(BurstMode burst, bool setColor, bool haloAlpha);

// Brighten red, green and blue in place by `factor`; alpha is never changed.
inline constexpr auto& BoostRgb8 = ray_kernel::BoostRgb<PF_Pixel>;
inline constexpr auto& BoostRgb16 = ray_kernel::BoostRgb<PF_Pixel16>;
inline constexpr auto& BoostRgbFloat = ray_kernel::BoostRgb<PF_PixelFloat>;
