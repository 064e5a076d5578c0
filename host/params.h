// Registration of the seven parameters and the rule that keeps Color enabled
// only while Set Color is on.
#pragma once

#include "AE_Effect.h"
#include "param_table.h"
#include "render_call.h"

// PF_Cmd_PARAMS_SETUP: registers the table's parameters in index order and
// sets num_params to 8. A refused add_param is returned at once; the later
// parameters are then not added and num_params keeps what it held.
PF_Err SetupParams(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);

// Enables or disables Color after Set Color as the command's parameter array
// holds it; returns the host's answer to the UI update.
PF_Err UpdateColorParamUI(RenderCall& call);

// Hand the host a changed copy of the parameter's record with PF_PUI_DISABLED
// cleared or set; the host's own record is never written. Throw the
// missing-suite error when the host lacks "PF Param Utils Suite".
PF_Err EnableParam(RenderCall& call, ParamIndex index);
PF_Err DisableParam(RenderCall& call, ParamIndex index);
