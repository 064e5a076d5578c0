// The Smart Render command and the dispatch of a render to the operation of
// the output world's pixel depth.
#pragma once

#include "AE_Effect.h"
#include "render_call.h"

// PF_Cmd_SMART_RENDER: retrieves the input (checkout id 0) and output worlds
// into `call`, clears the output through the host's fill when the request is
// empty, and otherwise renders when both worlds have pixels. A refused
// checkout is returned unchanged; a missing world or an empty one gives 0.
PF_Err SmartRender(RenderCall& call, PF_SmartRenderExtra* extra);

// The output world's pixel format, asked of the host at most once per
// command. Without "PF World Suite" the format follows PF_WorldFlag_DEEP
// (never float); without an output world it stays PF_PixelFormat_INVALID.
PF_PixelFormat QueryPixelFormat(RenderCall& call);

// Render8, Render16 or RenderFloat by pixel format; any other format,
// INVALID included, gives PF_Err_BAD_CALLBACK_PARAM without rendering.
PF_Err RenderByPixelFormat(RenderCall& call);
