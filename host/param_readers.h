// Parameter values at a given time, each taken by one checkout followed at
// once by its checkin. The readers report no errors: a refused checkout reads
// as a record cleared to zero.
#pragma once

#include "AE_Effect.h"
#include "param_table.h"
#include "render_call.h"

// A fixed slider's value; exact, since every 16.16 value is a double.
double ReadSlider(PF_InData* in_data, ParamIndex index, A_long time, A_long time_step,
                  A_u_long time_scale);

// The colour as stored, with alpha forced to 255.
PF_Pixel ReadColor8(PF_InData* in_data, ParamIndex index, A_long time, A_long time_step,
                    A_u_long time_scale);

// On hosts of API 12.11 or later the host's floating-point colour (alpha as
// the host gives it), else or when the host refuses it the 8-bit colour
// converted. Throw the missing-suite error when such a host lacks
// "PF ColorParamSuite".
PF_Pixel16 ReadColor16(RenderCall& call, ParamIndex index, A_long time, A_long time_step,
                       A_u_long time_scale);
PF_PixelFloat ReadColorFloat(RenderCall& call, ParamIndex index, A_long time, A_long time_step,
                             A_u_long time_scale);

// A point in layer pixels.
struct PointValue {
  double x;
  double y;
};
PointValue ReadPoint(PF_InData* in_data, ParamIndex index, A_long time, A_long time_step,
                     A_u_long time_scale);

// A popup's choice, counted from 1; any number the host holds is passed on.
A_long ReadPopup(PF_InData* in_data, ParamIndex index, A_long time, A_long time_step,
                 A_u_long time_scale);

bool ReadCheckbox(PF_InData* in_data, ParamIndex index, A_long time, A_long time_step,
                  A_u_long time_scale);
