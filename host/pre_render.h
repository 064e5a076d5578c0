// The Smart Pre-Render command: checks out the whole input layer and tells
// the host how far beyond it the rays reach.
#pragma once

#include "AE_Effect.h"
#include "render_call.h"

// Uses call.inData only. Writes max_result_rect and result_rect of
// extra->output and nothing else there; a refused checkout is returned
// unchanged with nothing written.
PF_Err PreRender(RenderCall& call, PF_PreRenderExtra* extra);
