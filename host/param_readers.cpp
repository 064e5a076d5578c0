/*
 * Turns host parameter records into plain values. Each reader keeps a ParamCheckout on its stack
 * and copies the value out before the destructor checks the record in, so nothing returned points
 * into the host's record. The two deep colour readers share ReadDeepColor, which tries the host's
 * floating-point colour first and falls back to ReadColor8; DeepColor supplies the conversion for
 * the pixel type.
 */
#include "param_readers.h"

#include <bit>
#include <cstdint>

#include "fixed_16_16.h"
#include "host_services.h"

namespace {

// The float nearest 1/255.
constexpr float kFloatFrom8 = 0.003921569f;
static_assert(std::bit_cast<uint32_t>(kFloatFrom8) == 0x3B808081);

constexpr A_u_short kMax16 = 32768;

// Saturating; a NaN gives 0 like the values at most 0.
A_u_short Channel16FromFloat(float channel) {
  const float w = channel * 32768.0f;
  if (!(w > 0.0f)) return 0;
  if (w >= 32768.0f) return kMax16;
  // The range tests come first because casting a float outside the target's range is undefined.
  // Within the range the fraction is dropped: 0.5 gives 16384, and 0.99999 gives 32767, not 32768.
  return static_cast<A_u_short>(w);
}

A_u_short Channel16From8(A_u_char channel) {
  // Adding 128, about half the divisor, rounds to the nearest value: 1 gives 32896 / 255 = 129,
  // and 255 gives 8355968 / 255 = 32768, the same top value as kMax16.
  return static_cast<A_u_short>((channel * 32768 + 128) / 255);
}

// 255 comes out as exactly 1.0f, as the product's tiny excess is lost in rounding to float.
float ChannelFloatFrom8(A_u_char channel) { return static_cast<float>(channel) * kFloatFrom8; }

// How a deep colour is made from the host's float colour or from the 8-bit one.
template <typename Pixel>
struct DeepColor;

template <>
struct DeepColor<PF_Pixel16> {
  static PF_Pixel16 FromHostFloat(const PF_PixelFloat& c) {
    return {Channel16FromFloat(c.alpha), Channel16FromFloat(c.red), Channel16FromFloat(c.green),
            Channel16FromFloat(c.blue)};
  }
  static PF_Pixel16 From8(const PF_Pixel& c) {
    return {Channel16From8(c.alpha), Channel16From8(c.red), Channel16From8(c.green),
            Channel16From8(c.blue)};
  }
};

template <>
struct DeepColor<PF_PixelFloat> {
  // Passed on unclamped.
  static PF_PixelFloat FromHostFloat(const PF_PixelFloat& c) { return c; }
  static PF_PixelFloat From8(const PF_Pixel& c) {
    return {ChannelFloatFrom8(c.alpha), ChannelFloatFrom8(c.red), ChannelFloatFrom8(c.green),
            ChannelFloatFrom8(c.blue)};
  }
};

bool HostGivesFloatColor(const PF_SpecVersion& version) {
  // The minor number counts only within major 12: 12.10 fails, 12.11 and 13.0 pass.
  return version.major > 12 || (version.major == 12 && version.minor >= 11);
}

template <typename Pixel>
Pixel ReadDeepColor(RenderCall& call, ParamIndex index, A_long time, A_long time_step,
                    A_u_long time_scale) {
  PF_InData* in_data = call.inData;
  if (HostGivesFloatColor(in_data->version)) {
    PF_PixelFloat hostColor{};
    PF_Err err;
    {
      // The inner block checks the colour in before ReadColor8 below can check it out again. If
      // the suite lookup throws, the destructor still makes the checkin.
      const ParamCheckout color(in_data, ToHost(index), time, time_step, time_scale);
      const PF_ColorParamSuite1* colorParam = call.suites.ColorParamSuite1();
      err = colorParam->PF_GetFloatingPointColorFromColorDef(in_data->effect_ref, &color.def(),
                                                             &hostColor);
    }
    if (err == PF_Err_NONE) return DeepColor<Pixel>::FromHostFloat(hostColor);
  }
  // Reached on older hosts and after a refusal, whose hostColor is dropped; alpha is then a
  // converted 255, so the colour is opaque.
  return DeepColor<Pixel>::From8(ReadColor8(in_data, index, time, time_step, time_scale));
}

}  // namespace

double ReadSlider(PF_InData* in_data, ParamIndex index, A_long time, A_long time_step,
                  A_u_long time_scale) {
  const ParamCheckout slider(in_data, ToHost(index), time, time_step, time_scale);
  return FixedToDouble(slider.def().u.fd.value);
}

PF_Pixel ReadColor8(PF_InData* in_data, ParamIndex index, A_long time, A_long time_step,
                    A_u_long time_scale) {
  const ParamCheckout color(in_data, ToHost(index), time, time_step, time_scale);
  PF_Pixel pixel = color.def().u.cd.value;
  // Even a refused checkout thus gives opaque black, not a transparent colour.
  pixel.alpha = 255;
  return pixel;
}

PF_Pixel16 ReadColor16(RenderCall& call, ParamIndex index, A_long time, A_long time_step,
                       A_u_long time_scale) {
  return ReadDeepColor<PF_Pixel16>(call, index, time, time_step, time_scale);
}

PF_PixelFloat ReadColorFloat(RenderCall& call, ParamIndex index, A_long time, A_long time_step,
                             A_u_long time_scale) {
  return ReadDeepColor<PF_PixelFloat>(call, index, time, time_step, time_scale);
}

PointValue ReadPoint(PF_InData* in_data, ParamIndex index, A_long time, A_long time_step,
                     A_u_long time_scale) {
  const ParamCheckout point(in_data, ToHost(index), time, time_step, time_scale);
  return {FixedToDouble(point.def().u.td.x_value), FixedToDouble(point.def().u.td.y_value)};
}

A_long ReadPopup(PF_InData* in_data, ParamIndex index, A_long time, A_long time_step,
                 A_u_long time_scale) {
  const ParamCheckout popup(in_data, ToHost(index), time, time_step, time_scale);
  // A refused checkout gives 0, which matches no choice.
  return popup.def().u.pd.value;
}

bool ReadCheckbox(PF_InData* in_data, ParamIndex index, A_long time, A_long time_step,
                  A_u_long time_scale) {
  const ParamCheckout checkbox(in_data, ToHost(index), time, time_step, time_scale);
  return checkbox.def().u.bd.value != 0;
}
