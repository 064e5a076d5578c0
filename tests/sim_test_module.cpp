// A module for the loader test: its MainEntry answers the global set-up with
// a version the test recognises.
#include "AE_Effect.h"

extern "C" __attribute__((visibility("default"))) PF_Err MainEntry(PF_Cmd cmd, PF_InData*,
                                                                   PF_OutData* out_data,
                                                                   PF_ParamDef*[], PF_LayerDef*,
                                                                   void*) {
  if (cmd == PF_Cmd_GLOBAL_SETUP) out_data->my_version = 0x2A0000;
  return PF_Err_NONE;
}
