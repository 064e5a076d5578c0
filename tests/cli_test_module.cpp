// A stand-in effect module for the command's error tests: it registers no
// parameters, produces an empty frame, and answers the command numbered
// SOLVANE_TEST_FAIL_COMMAND with the code SOLVANE_TEST_FAIL_CODE.
#include <cstdlib>

#include "AE_Effect.h"

namespace {

int FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : -1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PF_Err MainEntry(PF_Cmd cmd, PF_InData*,
                                                                   PF_OutData* out_data,
                                                                   PF_ParamDef**, PF_LayerDef*,
                                                                   void* extra) {
  if (cmd == FromEnvironment("SOLVANE_TEST_FAIL_COMMAND")) {
    return FromEnvironment("SOLVANE_TEST_FAIL_CODE");
  }
  switch (cmd) {
    case PF_Cmd_PARAMS_SETUP:
      out_data->num_params = 1;
      break;
    case PF_Cmd_SMART_PRE_RENDER: {
      auto* pre = static_cast<PF_PreRenderExtra*>(extra);
      pre->output->result_rect = pre->input->output_request.rect;
      pre->output->max_result_rect = pre->input->output_request.rect;
      break;
    }
    default:
      break;
  }
  return PF_Err_NONE;
}
