// The context of one host command that needs suites, parameter values or
// image buffers. It lives on the stack of one MainEntry call; destroying it
// releases every suite its handler acquired during the command.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "AE_EffectPixelFormat.h"

struct RenderCall {
  // `output` is the classic render's output world, nullptr for every other
  // command. Throws the missing-suite error when in_data has no basic suite;
  // the suite handler is the only member whose making can fail or reach the
  // host.
  RenderCall(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params,
             PF_EffectWorld* output);

  PF_InData* inData;
  PF_OutData* outData;
  PF_ParamDef** params;  // the input layer and the seven parameters
  PF_EffectWorld* output;
  PF_EffectWorld* input = nullptr;
  PF_SmartRenderExtra* smartExtra = nullptr;  // present in a Smart Render only
  AEGP_SuiteHandler suites;
  PF_PixelFormat pixelFormat = PF_PixelFormat_INVALID;  // asked at most once per command
  bool highQuality;
};
