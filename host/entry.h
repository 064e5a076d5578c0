// The module's entry point and the two commands it answers without a
// per-command context.
#pragma once

#include "AE_Effect.h"
#include "module_export.h"

// The host's one way in. Never lets an exception out: out of memory gives
// PF_Err_OUT_OF_MEMORY, a thrown PF_Err itself, anything else
// PF_Err_BAD_CALLBACK_PARAM. Selectors it does not answer give 0 and touch
// nothing.
extern "C" SOLVANE_EXPORT PF_Err MainEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                           PF_ParamDef* params[], PF_LayerDef* output,
                                           void* extra) noexcept;

// Sets the version and the global flags' bits, keeping the host's other bits.
PF_Err GlobalSetup(PF_OutData* out_data);

// Writes the About text into out_data->return_msg, appending what it held on
// entry and cutting the whole to 255 characters.
PF_Err About(PF_InData* in_data, PF_OutData* out_data);
