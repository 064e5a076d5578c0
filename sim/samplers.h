// Our host's square root and sub-pixel samplers, the ones its suites hand to
// effects. They are defined exactly, so that renders are reproducible on
// every platform.
#pragma once

#include "AE_Effect.h"

namespace sim {

// IEEE square root, correctly rounded.
PF_FpLong SquareRoot(PF_FpLong value);

// Bilinear interpolation of `params->src` at the 16.16 position (x, y): the
// four pixels around it, weighted by the fraction bits, with pixels outside
// the world counting as all channels 0. 8 and 16 bits are exact 64-bit
// integer sums rounded half up; float is interpolated in double and rounded to
// single precision. Any x and y are valid; only `src` (width, height,
// rowbytes, data) is read. Always PF_Err_NONE.
PF_Err subpixel_sample(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                       PF_Pixel* dst_pixel);
PF_Err subpixel_sample16(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                         PF_Pixel16* dst_pixel);
PF_Err subpixel_sample_float(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                             PF_PixelFloat* dst_pixel);

}  // namespace sim
