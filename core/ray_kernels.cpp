#include "ray_kernels.h"

#include <cmath>

#include "AE_EffectCB.h"
#include "pixel_traits.h"
#include "ray_accumulators.h"

namespace {

template <typename Pixel>
void BoostRgb(Pixel* pixel, double factor) {
  using Traits = PixelTraits<Pixel>;
  if (pixel->alpha == 0 || factor == 1.0) return;
  pixel->red = Traits::Boost(pixel->red, factor);
  pixel->green = Traits::Boost(pixel->green, factor);
  pixel->blue = Traits::Boost(pixel->blue, factor);
}

// floor(t) + 2 with 32-bit wrap-around; a NaN or out-of-range t floors to INT32_MIN.
int32_t NominalSamples(double t) {
  const bool belowWhole = t < 0.0 && std::trunc(t) != t;
  const uint32_t floor = static_cast<uint32_t>(TruncToInt32(t)) - (belowWhole ? 1u : 0u);
  return static_cast<int32_t>(floor + 2u);
}

// The ray is cut where its end, taken from the pixel's position in every
// mode, crosses a bound at -1 or at the limit; a bound never lengthens it.
int32_t SampleCount(double limitX, double limitY, double posX, double posY, double vecX,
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

template <typename Pixel, BurstMode Mode, bool SetColor>
PF_Err RayKernelOf(void* refcon, A_long x, A_long y, Pixel* /*in*/, Pixel* out) {
  const auto& context = *static_cast<const RayContext<Pixel>*>(refcon);
  using Accumulators = RayAccumulators<Pixel>;
  constexpr bool kFade = Mode == BurstMode::Fade;
  constexpr RayAccumulator<Pixel> kHaloOff =
      SetColor ? (kFade ? Accumulators::alphaFade : Accumulators::alpha)
               : (kFade ? Accumulators::colorFade : Accumulators::color);
  constexpr RayAccumulator<Pixel> kHaloOn =
      SetColor ? (kFade ? Accumulators::alphaFadeHalo : Accumulators::alphaHalo)
               : (kFade ? Accumulators::colorFadeHalo : Accumulators::colorHalo);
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

  const RayAccumulator<Pixel> accumulate = context.haloAlpha ? kHaloOn : kHaloOff;
  const PF_Err result = accumulate(context, n, count, start, step, out);
  BoostRgb(out, context.falloffGain / (distance + context.falloffOffset) + 1.0);
  return result;
}

// The six kernels of one depth, for ChooseRayKernel.
template <typename Pixel>
struct RayKernels;

template <>
struct RayKernels<PF_Pixel> {
  static constexpr RayKernel<PF_Pixel> straightSetColor = StraightSetColorKernel8,
                                       centerSetColor = CenterSetColorKernel8,
                                       fadeSetColor = FadeSetColorKernel8,
                                       straightInputColor = StraightInputColorKernel8,
                                       centerInputColor = CenterInputColorKernel8,
                                       fadeInputColor = FadeInputColorKernel8;
};

template <>
struct RayKernels<PF_Pixel16> {
  static constexpr RayKernel<PF_Pixel16> straightSetColor = StraightSetColorKernel16,
                                         centerSetColor = CenterSetColorKernel16,
                                         fadeSetColor = FadeSetColorKernel16,
                                         straightInputColor = StraightInputColorKernel16,
                                         centerInputColor = CenterInputColorKernel16,
                                         fadeInputColor = FadeInputColorKernel16;
};

template <>
struct RayKernels<PF_PixelFloat> {
  static constexpr RayKernel<PF_PixelFloat> straightSetColor = StraightSetColorKernelFloat,
                                            centerSetColor = CenterSetColorKernelFloat,
                                            fadeSetColor = FadeSetColorKernelFloat,
                                            straightInputColor = StraightInputColorKernelFloat,
                                            centerInputColor = CenterInputColorKernelFloat,
                                            fadeInputColor = FadeInputColorKernelFloat;
};

}  // namespace

template <typename Pixel>
RayKernel<Pixel> ChooseRayKernel(BurstMode burst, bool setColor) {
  using Kernels = RayKernels<Pixel>;
  switch (burst) {
    case BurstMode::Straight:
      return setColor ? Kernels::straightSetColor : Kernels::straightInputColor;
    case BurstMode::Fade:
      return setColor ? Kernels::fadeSetColor : Kernels::fadeInputColor;
    case BurstMode::Center:
      return setColor ? Kernels::centerSetColor : Kernels::centerInputColor;
  }
  return nullptr;
}

template RayKernel<PF_Pixel> ChooseRayKernel<PF_Pixel>(BurstMode burst, bool setColor);
template RayKernel<PF_Pixel16> ChooseRayKernel<PF_Pixel16>(BurstMode burst, bool setColor);
template RayKernel<PF_PixelFloat> ChooseRayKernel<PF_PixelFloat>(BurstMode burst, bool setColor);

void BoostRgb8(PF_Pixel* pixel, double factor) { BoostRgb(pixel, factor); }
void BoostRgb16(PF_Pixel16* pixel, double factor) { BoostRgb(pixel, factor); }
void BoostRgbFloat(PF_PixelFloat* pixel, double factor) { BoostRgb(pixel, factor); }

PF_Err StraightSetColorKernel8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out) {
  return RayKernelOf<PF_Pixel, BurstMode::Straight, true>(refcon, x, y, in, out);
}

PF_Err StraightInputColorKernel8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out) {
  return RayKernelOf<PF_Pixel, BurstMode::Straight, false>(refcon, x, y, in, out);
}

PF_Err CenterSetColorKernel8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out) {
  return RayKernelOf<PF_Pixel, BurstMode::Center, true>(refcon, x, y, in, out);
}

PF_Err CenterInputColorKernel8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out) {
  return RayKernelOf<PF_Pixel, BurstMode::Center, false>(refcon, x, y, in, out);
}

PF_Err FadeSetColorKernel8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out) {
  return RayKernelOf<PF_Pixel, BurstMode::Fade, true>(refcon, x, y, in, out);
}

PF_Err FadeInputColorKernel8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out) {
  return RayKernelOf<PF_Pixel, BurstMode::Fade, false>(refcon, x, y, in, out);
}

PF_Err StraightSetColorKernel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
  return RayKernelOf<PF_Pixel16, BurstMode::Straight, true>(refcon, x, y, in, out);
}

PF_Err StraightInputColorKernel16(void* refcon, A_long x, A_long y, PF_Pixel16* in,
                                  PF_Pixel16* out) {
  return RayKernelOf<PF_Pixel16, BurstMode::Straight, false>(refcon, x, y, in, out);
}

PF_Err CenterSetColorKernel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
  return RayKernelOf<PF_Pixel16, BurstMode::Center, true>(refcon, x, y, in, out);
}

PF_Err CenterInputColorKernel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
  return RayKernelOf<PF_Pixel16, BurstMode::Center, false>(refcon, x, y, in, out);
}

PF_Err FadeSetColorKernel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
  return RayKernelOf<PF_Pixel16, BurstMode::Fade, true>(refcon, x, y, in, out);
}

PF_Err FadeInputColorKernel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
  return RayKernelOf<PF_Pixel16, BurstMode::Fade, false>(refcon, x, y, in, out);
}

PF_Err StraightSetColorKernelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                   PF_PixelFloat* out) {
  return RayKernelOf<PF_PixelFloat, BurstMode::Straight, true>(refcon, x, y, in, out);
}

PF_Err StraightInputColorKernelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                     PF_PixelFloat* out) {
  return RayKernelOf<PF_PixelFloat, BurstMode::Straight, false>(refcon, x, y, in, out);
}

PF_Err CenterSetColorKernelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                 PF_PixelFloat* out) {
  return RayKernelOf<PF_PixelFloat, BurstMode::Center, true>(refcon, x, y, in, out);
}

PF_Err CenterInputColorKernelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                   PF_PixelFloat* out) {
  return RayKernelOf<PF_PixelFloat, BurstMode::Center, false>(refcon, x, y, in, out);
}

PF_Err FadeSetColorKernelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                               PF_PixelFloat* out) {
  return RayKernelOf<PF_PixelFloat, BurstMode::Fade, true>(refcon, x, y, in, out);
}

PF_Err FadeInputColorKernelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                 PF_PixelFloat* out) {
  return RayKernelOf<PF_PixelFloat, BurstMode::Fade, false>(refcon, x, y, in, out);
}
