// The host's per-pixel iterators: `utils->iterate`, `utils->iterate16` and
// the iterate of "PF iterateFloat Suite".
//
// The pixel function runs once per pixel of `area` (cut to dst; none: all of
// dst) with x, y the column and row in dst, `in` the src pixel at the same
// place (src must cover the area; nullptr without src) and `out` the dst
// pixel. Rows go to the host's threads in small chunks handed out as threads
// come free, since pixels differ widely in cost. The first non-zero result
// stops the iteration (other threads stop at their next pixel) and is
// returned; an exception from the function is rethrown on the calling thread.
// With one thread, or when called from a pixel function, it runs inline. An
// interrupted host (Host::Interrupt) ends it with PF_Interrupt_CANCEL.
#pragma once

#include "AE_EffectCB.h"

namespace sim {

PF_Err Iterate8(PF_InData* in_data, A_long progress_base, A_long progress_final,
                PF_EffectWorld* src, const PF_Rect* area, void* refcon, PF_IteratePixel8Func pix_fn,
                PF_EffectWorld* dst);
PF_Err Iterate16(PF_InData* in_data, A_long progress_base, A_long progress_final,
                 PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                 PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst);
PF_Err IterateFloat(PF_InData* in_data, A_long progress_base, A_long progress_final,
                    PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                    PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst);

}  // namespace sim
