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
  double limitX;   // right bound for a ray's end: the input world's width, full-resolution
  double limitY;   // bottom bound: its height
  double centerX;  // the Center, in full-resolution units from the input world's pixel (0, 0)
  double centerY;
  double falloffOffset;  // added to a ray's length before the falloff division
  double rayScale;       // signed factor from a pixel's offset to the Center to its ray
  double falloffGain;    // numerator of the falloff
  PF_Boolean haloAlpha;  // 0 or 1: sampled alpha is folded about the middle of its range
  Pixel color;           // the Color parameter at the render's depth
  double sampleDensity;  // samples per full-resolution unit of ray length
  double toFullX;        // layer pixels to full-resolution units
  double toFullY;
  // Full-resolution units to layer pixels: filled by the set-up, read by no kernel.
  double fromFullX;
  double fromFullY;
  double fixedFromFullX;  // full-resolution units to 16.16 sample coordinates
  double fixedFromFullY;
  double originOffsetX;  // output world origin minus input world origin, in layer pixels
  double originOffsetY;
  PF_ProgPtr effectRef;     // passed to every sampler call
  PF_SampPB samplerParams;  // the host's, `src` the input world; handed to the sampler by address
  PF_InData* inData;        // the command's record; kernels use only its square root
  SubpixelSampler<Pixel> sampler;  // the host's sub-pixel sampler of the render's depth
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
