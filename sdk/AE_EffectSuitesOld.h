// The first generation of the Param Utils suite, served as "PF Param Utils
// Suite" version 2. Slots the effect never calls are plain pointers, kept for
// the places of the later ones.
#pragma once

#include "AE_Effect.h"

#define kPFParamUtilsSuiteVersion1 2

typedef struct PF_ParamUtilsSuite1 {
  PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                             const PF_ParamDef* defP);
  void* PF_GetCurrentStateObsolete;
  void* PF_HasParamChangedObsolete;
  void* PF_HaveInputsChangedOverTimeSpanObsolete;
  void* PF_IsIdenticalCheckout;
  void* PF_FindKeyframeTime;
  void* PF_GetKeyframeCount;
  void* PF_CheckoutKeyframe;
  void* PF_CheckinKeyframe;
  void* PF_KeyIndexToTime;
} PF_ParamUtilsSuite1;
