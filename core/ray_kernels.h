// The eighteen per-pixel ray kernels, with the host's per-pixel iteration
// signature: refcon is the frame's RayContext (read only), x and y the pixel's
// column and row in the output world, `in` unused, `out` the pixel written.
// Each returns the OR of its sampler results.
#pragma once

#include "AE_Effect.h"
#include "burst_mode.h"
#include "ray_context.h"

template <typename Pixel>
using RayKernel = PF_Err (*)(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out);

PF_Err StraightSetColorKernel8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out);
PF_Err CenterSetColorKernel8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out);
PF_Err FadeSetColorKernel8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out);
PF_Err StraightInputColorKernel8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out);
PF_Err CenterInputColorKernel8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out);
PF_Err FadeInputColorKernel8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out);

PF_Err StraightSetColorKernel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err CenterSetColorKernel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err FadeSetColorKernel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err StraightInputColorKernel16(void* refcon, A_long x, A_long y, PF_Pixel16* in,
                                  PF_Pixel16* out);
PF_Err CenterInputColorKernel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err FadeInputColorKernel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);

PF_Err StraightSetColorKernelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                   PF_PixelFloat* out);
PF_Err CenterSetColorKernelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                 PF_PixelFloat* out);
PF_Err FadeSetColorKernelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                               PF_PixelFloat* out);
PF_Err StraightInputColorKernelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                     PF_PixelFloat* out);
PF_Err CenterInputColorKernelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                   PF_PixelFloat* out);
PF_Err FadeInputColorKernelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                 PF_PixelFloat* out);

// The kernel for a Burst mode and colour source at a depth (PF_Pixel,
// PF_Pixel16 or PF_PixelFloat); nullptr for a Burst value outside 1..3.
template <typename Pixel>
RayKernel<Pixel> ChooseRayKernel(BurstMode burst, bool setColor);

// Brighten red, green and blue in place by `factor`; alpha is never changed.
void BoostRgb8(PF_Pixel* pixel, double factor);
void BoostRgb16(PF_Pixel16* pixel, double factor);
void BoostRgbFloat(PF_PixelFloat* pixel, double factor);
