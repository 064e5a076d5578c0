/*
 * Gathers the command's pointers and opens its suite handler; highQuality holds only for
 * PF_Quality_HI itself.
 */
#include "render_call.h"

RenderCall::RenderCall(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params,
                       PF_EffectWorld* output)
    : inData(in_data),
      outData(out_data),
      params(params),
      output(output),
      suites(in_data->pica_basicP),
      highQuality(in_data->quality == PF_Quality_HI) {}
