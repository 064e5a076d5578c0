// The read-only record of one render that every ray kernel receives as its
// refcon, and the one float-to-integer conversion the ray renderer uses.
#pragma once

#include <cstdint>

#include "AE_Effect.h"
#include "AE_EffectCB.h"

template <typename Pixel>
using SubpixelSampler = PF_Err (*)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                                   const PF_SampPB* params, Pixel* dst_pixel);

// Filled completely before the host's iterator starts and only read while it
// runs. Lengths and positions are in full-resolution units measured from the
// input world's pixel (0, 0). Owns nothing it points to.
template <typename Pixel>
struct RayContext {
  double limitX;
  double limitY;
  double centerX;
  double centerY;
  double falloffOffset;
  double rayScale;
  double falloffGain;
  PF_Boolean haloAlpha;
  Pixel color;
  double sampleDensity;
  double toFullX;
  double toFullY;
  double fromFullX;
  double fromFullY;
  double fixedFromFullX;
  double fixedFromFullY;
  double originOffsetX;
  double originOffsetY;
  PF_ProgPtr effectRef;
  PF_SampPB samplerParams;
  PF_InData* inData;
  SubpixelSampler<Pixel> sampler;
};

using RayContext8 = RayContext<PF_Pixel>;
using RayContext16 = RayContext<PF_Pixel16>;
using RayContextFloat = RayContext<PF_PixelFloat>;

// Truncation toward zero; a NaN, an infinity or a value outside the signed
// 32-bit range gives INT32_MIN.
constexpr int32_t TruncToInt32(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}
constexpr int32_t TruncToInt32(float value) { return TruncToInt32(static_cast<double>(value)); }
