// The render operations, one per pixel depth: read the parameters at the
// current time, build the frame's RayContext, choose the kernel and let the
// host iterate it over the whole output world.
#pragma once

#include "AE_EffectCB.h"
#include "render_call.h"

// `call` carries inData, input, output, suites and highQuality, and
// smartExtra in a Smart Render only. Return the iterator's result, or 0
// without writing anything for a Burst value outside 1..3. Throw the
// missing-suite error, after the parameter reads, when the host lacks the
// depth's sampling suite.
PF_Err Render8(RenderCall& call);
PF_Err Render16(RenderCall& call);
PF_Err RenderFloat(RenderCall& call);

// The iterate of "PF iterateFloat Suite", acquired for this one call and
// released before it returns; throws the missing-suite error without it.
PF_Err IterateFloat(PF_InData* in_data, A_long progress_base, A_long progress_final,
                    PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                    PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst);
