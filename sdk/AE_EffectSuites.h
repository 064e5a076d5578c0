// The parameter suites this effect acquires through `in_data->pica_basicP`.
#pragma once

#include "AE_Effect.h"
#include "AE_EffectSuitesOld.h"

// This name has no space before "Suite", unlike the Param Utils one; adding it would name a
// different suite.
#define kPFColorParamSuite "PF ColorParamSuite"
#define kPFColorParamSuiteVersion1 1
// The matching version macro is in AE_EffectSuitesOld.h.
#define kPFParamUtilsSuite "PF Param Utils Suite"

typedef struct PF_ColorParamSuite1 {
  PF_Err (*PF_GetFloatingPointColorFromColorDef)(PF_ProgPtr effect_ref,
                                                 const PF_ParamDef* color_param_def,
                                                 PF_PixelFloat* floating_point_colorP);
} PF_ColorParamSuite1;
