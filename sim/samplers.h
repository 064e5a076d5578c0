// Our host's square root and sub-pixel samplers, the ones its suites hand to
// effects. They are defined exactly, so that renders are reproducible on
// every platform.
#pragma once

#include <span>

#include "AE_EffectCB.h"

namespace sim {

// A sampling parameter block as an effect hands it over: cleared, with only
// `src` set. The samplers only read the world.
inline PF_SampPB SamplerParamsFor(const PF_EffectWorld* src) {
  PF_SampPB params{};
  params.src = const_cast<PF_EffectWorld*>(src);
  return params;
}

// IEEE square root, correctly rounded.
PF_FpLong SquareRoot(PF_FpLong value);

// Bilinear interpolation of `params->src` at the 16.16 position (x, y): the
// four pixels around it, weighted by the fraction bits, with pixels outside
// the world counting as all channels 0. 8 and 16 bits are exact 64-bit
// integer sums rounded half up; float is interpolated in double and rounded to
// single precision. Any x and y are valid; only `src` (width, height,
// rowbytes, data) is read. Always PF_Err_NONE. Each call takes the fastest
// implementation below that the CPU runs, chosen once when the host loads.
PF_Err subpixel_sample(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                       PF_Pixel* dst_pixel);
PF_Err subpixel_sample16(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                         PF_Pixel16* dst_pixel);
PF_Err subpixel_sample_float(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                             PF_PixelFloat* dst_pixel);

// Every implementation of the three samplers built in, the portable one first;
// all give the same results to the bit. For tests that hold them to it.
struct SamplerImplementation {
  const char* name;
  bool runsHere;  // this CPU has the instructions it needs
  PF_Err (*sample8)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel*);
  PF_Err (*sample16)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel16*);
  PF_Err (*sampleFloat)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_PixelFloat*);
};
std::span<const SamplerImplementation> SamplerImplementations();

}  // namespace sim
