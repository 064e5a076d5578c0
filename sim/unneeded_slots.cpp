// The callback slots an effect has no business calling. Each points at a
// function of its own that records the call as a protocol fault of the
// calling thread's current host and answers PF_Err_INVALID_CALLBACK; the
// command it happened in then fails.
#include <array>
#include <cstddef>
#include <string>
#include <tuple>
#include <utility>

#include "host_state.h"

namespace sim {
namespace {

struct UnneededSlot {
  const char* name;
  void** place;
};

auto UnneededSlots(HostState& s) {
  PF_InteractCallbacks& inter = s.inData.inter;
  PF_UtilCallbacks& utils = s.utils;
  PF_ANSICallbacks& ansi = s.utils.ansi;
  PF_ColorCallbacks& color = s.utils.colorCB;
  return std::to_array<UnneededSlot>({
      {"inter.abort", &inter.abort},
      {"inter.progress", &inter.progress},
      {"inter.register_ui", &inter.register_ui},
      {"inter.checkout_layer_audio", &inter.checkout_layer_audio},
      {"inter.checkin_layer_audio", &inter.checkin_layer_audio},
      {"inter.get_audio_data", &inter.get_audio_data},
      {"utils->begin_sampling", &utils.begin_sampling},
      {"utils->subpixel_sample", &utils.subpixel_sample},
      {"utils->area_sample", &utils.area_sample},
      {"utils->get_batch_func_is_deprecated", &utils.get_batch_func_is_deprecated},
      {"utils->end_sampling", &utils.end_sampling},
      {"utils->composite_rect", &utils.composite_rect},
      {"utils->blend", &utils.blend},
      {"utils->convolve", &utils.convolve},
      {"utils->copy", &utils.copy},
      {"utils->gaussian_kernel", &utils.gaussian_kernel},
      {"utils->premultiply", &utils.premultiply},
      {"utils->premultiply_color", &utils.premultiply_color},
      {"utils->new_world", &utils.new_world},
      {"utils->dispose_world", &utils.dispose_world},
      {"utils->iterate_origin", &utils.iterate_origin},
      {"utils->iterate_lut", &utils.iterate_lut},
      {"utils->transfer_rect", &utils.transfer_rect},
      {"utils->transform_world", &utils.transform_world},
      {"utils->host_new_handle", &utils.host_new_handle},
      {"utils->host_lock_handle", &utils.host_lock_handle},
      {"utils->host_unlock_handle", &utils.host_unlock_handle},
      {"utils->host_dispose_handle", &utils.host_dispose_handle},
      {"utils->get_callback_addr", &utils.get_callback_addr},
      {"utils->app", &utils.app},
      {"utils->get_platform_data", &utils.get_platform_data},
      {"utils->host_get_handle_size", &utils.host_get_handle_size},
      {"utils->iterate_origin_non_clip_src", &utils.iterate_origin_non_clip_src},
      {"utils->iterate_generic", &utils.iterate_generic},
      {"utils->host_resize_handle", &utils.host_resize_handle},
      {"utils->subpixel_sample16", &utils.subpixel_sample16},
      {"utils->area_sample16", &utils.area_sample16},
      {"utils->fill16", &utils.fill16},
      {"utils->premultiply_color16", &utils.premultiply_color16},
      {"utils->iterate_origin16", &utils.iterate_origin16},
      {"utils->iterate_origin_non_clip_src16", &utils.iterate_origin_non_clip_src16},
      {"utils->get_pixel_data8", &utils.get_pixel_data8},
      {"utils->get_pixel_data16", &utils.get_pixel_data16},
      {"utils->ansi.atan", &ansi.atan},
      {"utils->ansi.atan2", &ansi.atan2},
      {"utils->ansi.ceil", &ansi.ceil},
      {"utils->ansi.cos", &ansi.cos},
      {"utils->ansi.exp", &ansi.exp},
      {"utils->ansi.fabs", &ansi.fabs},
      {"utils->ansi.floor", &ansi.floor},
      {"utils->ansi.fmod", &ansi.fmod},
      {"utils->ansi.hypot", &ansi.hypot},
      {"utils->ansi.log", &ansi.log},
      {"utils->ansi.log10", &ansi.log10},
      {"utils->ansi.pow", &ansi.pow},
      {"utils->ansi.sin", &ansi.sin},
      {"utils->ansi.tan", &ansi.tan},
      {"utils->ansi.asin", &ansi.asin},
      {"utils->ansi.acos", &ansi.acos},
      {"utils->colorCB.RGBtoHLS", &color.RGBtoHLS},
      {"utils->colorCB.HLStoRGB", &color.HLStoRGB},
      {"utils->colorCB.RGBtoYIQ", &color.RGBtoYIQ},
      {"utils->colorCB.YIQtoRGB", &color.YIQtoRGB},
      {"utils->colorCB.Luminance", &color.Luminance},
      {"utils->colorCB.Hue", &color.Hue},
      {"utils->colorCB.Lightness", &color.Lightness},
      {"utils->colorCB.Saturation", &color.Saturation},
      {"SPBasicSuite.IsEqual", &s.basic.IsEqual},
      {"SPBasicSuite.AllocateBlock", &s.basic.AllocateBlock},
      {"SPBasicSuite.FreeBlock", &s.basic.FreeBlock},
      {"SPBasicSuite.ReallocateBlock", &s.basic.ReallocateBlock},
      {"SPBasicSuite.Undefined", &s.basic.Undefined},
      {"PF Sampling8 Suite.nn_sample", &s.sampling8.nn_sample},
      {"PF Sampling8 Suite.area_sample", &s.sampling8.area_sample},
      {"PF Sampling16 Suite.nn_sample16", &s.sampling16.nn_sample16},
      {"PF Sampling16 Suite.area_sample16", &s.sampling16.area_sample16},
      {"PF SamplingFloat Suite.nn_sample_float", &s.samplingFloat.nn_sample_float},
      {"PF SamplingFloat Suite.area_sample_float", &s.samplingFloat.area_sample_float},
      {"PF iterateFloat Suite.iterate_origin", &s.iterateFloat.iterate_origin},
      {"PF iterateFloat Suite.iterate_origin_non_clip_src",
       &s.iterateFloat.iterate_origin_non_clip_src},
      {"PF World Suite.PF_NewWorld", &s.worldSuite.PF_NewWorld},
      {"PF World Suite.PF_DisposeWorld", &s.worldSuite.PF_DisposeWorld},
      {"PF Param Utils Suite.PF_GetCurrentStateObsolete", &s.paramUtils.PF_GetCurrentStateObsolete},
      {"PF Param Utils Suite.PF_HasParamChangedObsolete", &s.paramUtils.PF_HasParamChangedObsolete},
      {"PF Param Utils Suite.PF_HaveInputsChangedOverTimeSpanObsolete",
       &s.paramUtils.PF_HaveInputsChangedOverTimeSpanObsolete},
      {"PF Param Utils Suite.PF_IsIdenticalCheckout", &s.paramUtils.PF_IsIdenticalCheckout},
      {"PF Param Utils Suite.PF_FindKeyframeTime", &s.paramUtils.PF_FindKeyframeTime},
      {"PF Param Utils Suite.PF_GetKeyframeCount", &s.paramUtils.PF_GetKeyframeCount},
      {"PF Param Utils Suite.PF_CheckoutKeyframe", &s.paramUtils.PF_CheckoutKeyframe},
      {"PF Param Utils Suite.PF_CheckinKeyframe", &s.paramUtils.PF_CheckinKeyframe},
      {"PF Param Utils Suite.PF_KeyIndexToTime", &s.paramUtils.PF_KeyIndexToTime},
      {"pre-render cb->GuidMixInPtr", &s.preCallbacks.GuidMixInPtr},
  });
}

constexpr std::size_t kUnneededSlotCount =
    std::tuple_size_v<decltype(UnneededSlots(std::declval<HostState&>()))>;

// Called through whatever type the caller believes the slot has; it reads no
// argument, so any call reaches it safely.
template <std::size_t N>
PF_Err UnneededCall() {
  if (HostState* state = CurrentState()) {
    RecordProtocolFault(*state, std::string("called ") + UnneededSlots(*state)[N].name);
  }
  return PF_Err_INVALID_CALLBACK;
}

template <std::size_t... N>
void WireEach(HostState& state, std::index_sequence<N...>) {
  const auto slots = UnneededSlots(state);
  ((*slots[N].place = reinterpret_cast<void*>(&UnneededCall<N>)), ...);
}

}  // namespace

void WireUnneededSlots(HostState& state) {
  WireEach(state, std::make_index_sequence<kUnneededSlotCount>{});
}

}  // namespace sim
