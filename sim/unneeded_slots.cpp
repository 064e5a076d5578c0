// The callback slots an effect has no business calling. Each points at a trap
// of the slot's own signature that records the call as a protocol fault of the
// calling thread's current host and answers a refusal; the command it
// happened in then fails.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "host_state.h"

namespace sim {
namespace {

// What each slot is called with. Records our headers do not declare are
// passed as untyped pointers, enumerations as A_long and 64-bit sizes as
// std::uint64_t; `app`'s further arguments are left out, since a trap reads
// none.
using RefOnly = PF_Err(PF_ProgPtr);
using RefAndPointer = PF_Err(PF_ProgPtr, void*);
using Progress = PF_Err(PF_ProgPtr, A_long, A_long);
using CheckoutAudio = PF_Err(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long, A_u_long, A_long,
                             A_long, A_long, void**);
using AudioData = PF_Err(PF_ProgPtr, void*, void**, A_long*, A_u_long*, A_long*, A_long*, A_long*);
using Sampling = PF_Err(PF_ProgPtr, PF_Quality, A_long, PF_SampPB*);
template <typename Pixel>
using Sample = PF_Err(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, Pixel*);
using CallbackAddress = PF_Err(PF_ProgPtr, PF_Quality, A_long, A_long, void**);
using BatchFunction = PF_Err(PF_ProgPtr, PF_Quality, A_long, void**);
using CompositeRect = PF_Err(PF_ProgPtr, PF_Rect*, A_long, PF_EffectWorld*, A_long, A_long,
                             PF_Field, A_long, PF_EffectWorld*);
using Blend = PF_Err(PF_ProgPtr, const PF_EffectWorld*, const PF_EffectWorld*, PF_Fixed,
                     PF_EffectWorld*);
using Convolve = PF_Err(PF_ProgPtr, PF_EffectWorld*, const PF_Rect*, A_long, A_long, void*, void*,
                        void*, void*, PF_EffectWorld*);
using Copy = PF_Err(PF_ProgPtr, PF_EffectWorld*, PF_EffectWorld*, PF_Rect*, PF_Rect*);
using GaussianKernel = PF_Err(PF_ProgPtr, PF_FpLong, A_long, PF_FpLong, A_long*, void*);
using Premultiply = PF_Err(PF_ProgPtr, A_long, PF_EffectWorld*);
template <typename Pixel>
using PremultiplyColor = PF_Err(PF_ProgPtr, PF_EffectWorld*, const Pixel*, A_long, PF_EffectWorld*);
using NewWorld = PF_Err(PF_ProgPtr, A_long, A_long, A_long, PF_EffectWorld*);
using SuiteNewWorld = PF_Err(PF_ProgPtr, A_long, A_long, PF_Boolean, PF_PixelFormat,
                             PF_EffectWorld*);
using DisposeWorld = PF_Err(PF_ProgPtr, PF_EffectWorld*);
// The first argument is PF_InData rather than an effect reference, and the pixel function's type
// is the one part that changes with depth. A trap receives that function but does not call it.
template <typename PixelFunc>
using IterateOrigin = PF_Err(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*,
                             const PF_Point*, void*, PixelFunc, PF_EffectWorld*);
using IterateLut = PF_Err(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, A_u_char*,
                          A_u_char*, A_u_char*, A_u_char*, PF_EffectWorld*);
using TransferRect = PF_Err(PF_ProgPtr, PF_Quality, A_long, PF_Field, const PF_Rect*,
                            const PF_EffectWorld*, const PF_CompositeMode*, const void*, A_long,
                            A_long, PF_EffectWorld*);
using TransformWorld = PF_Err(PF_ProgPtr, PF_Quality, A_long, PF_Field, const PF_EffectWorld*,
                              const PF_CompositeMode*, const void*, const void*, A_long, PF_Boolean,
                              const PF_Rect*, PF_EffectWorld*);
using NewHandle = PF_Handle(std::uint64_t);
using LockHandle = void*(PF_Handle);
using HandleOnly = void(PF_Handle);
using HandleSize = std::uint64_t(PF_Handle);
using ResizeHandle = PF_Err(std::uint64_t, PF_Handle*);
using App = PF_Err(PF_ProgPtr, A_long);
using PlatformData = PF_Err(PF_ProgPtr, A_long, void*);
using IterateGeneric = PF_Err(A_long, void*, PF_Err (*)(void*, A_long, A_long, A_long));
using Fill16 = PF_Err(PF_ProgPtr, const PF_Pixel16*, const PF_Rect*, PF_EffectWorld*);
// No effect reference is passed here, nor to the handle and maths slots, so a trap cannot find its
// host from the arguments and goes by the calling thread's current one.
template <typename Pixel>
using PixelData = PF_Err(PF_EffectWorld*, PF_PixelPtr, Pixel**);
using Math1 = PF_FpLong(PF_FpLong);
using Math2 = PF_FpLong(PF_FpLong, PF_FpLong);
using ToThreeFixed = PF_Err(PF_ProgPtr, PF_Pixel*, PF_Fixed*);  // HLS, YIQ: three 16.16 values
using FromThreeFixed = PF_Err(PF_ProgPtr, PF_Fixed*, PF_Pixel*);
using PixelMeasure = PF_Err(PF_ProgPtr, PF_Pixel*, A_long*);
using IsEqual = SPErr(const char*, const char*);
using AllocateBlock = SPErr(std::size_t, void**);
using FreeBlock = SPErr(void*);
using ReallocateBlock = SPErr(void*, std::size_t, void**);
using Undefined = SPErr();
using ParamChanged = PF_Err(PF_ProgPtr, const void*, PF_ParamIndex, PF_Boolean*);
using InputsChanged = PF_Err(PF_ProgPtr, const void*, const void*, const void*, PF_Boolean*);
using IdenticalCheckout = PF_Err(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long, A_long,
                                 A_long, A_u_long, PF_Boolean*);
using FindKeyframeTime = PF_Err(PF_ProgPtr, PF_ParamIndex, A_long, A_u_long, A_long, PF_Boolean*,
                                A_long*, A_long*, A_u_long*);
using KeyframeCount = PF_Err(PF_ProgPtr, PF_ParamIndex, A_long*);
using CheckoutKeyframe = PF_Err(PF_ProgPtr, PF_ParamIndex, A_long, A_long*, A_u_long*,
                                PF_ParamDef*);
using CheckinKeyframe = PF_Err(PF_ProgPtr, PF_ParamDef*);
using KeyIndexToTime = PF_Err(PF_ProgPtr, PF_ParamIndex, A_long, A_long*, A_u_long*);
using GuidMixIn = PF_Err(PF_ProgPtr, A_u_long, const void*);

// No member uses Signature: it is a tag in the type that tells Trap which function to generate.
// Two slots with the same signature therefore have the same type, and only their index in the
// table tells them apart.
template <typename Signature>
struct Slot {
  // Ends the fault's text: a call through the first slot below is recorded as "called
  // inter.abort".
  const char* name;
  // The address of the slot, not its value, since wiring writes through it. The slots are untyped
  // pointers, so the compiler cannot check a signature against the slot it is given for; the
  // pairing in the table has to be kept right by hand.
  void** place;
};

// Builds the table of names and addresses for one host state. The addresses belong to that state,
// so the table is made afresh for each wiring and each recorded call. It takes addresses without
// reading what the slots hold, so they may still be unset. An entry's position is its index, which
// WireEach and Trap both take from this function, so entries can be added or moved without a
// change elsewhere.
auto UnneededSlots(HostState& s) {
  // References, not copies: the addresses taken below must lie inside the host state itself.
  PF_InteractCallbacks& inter = s.inData.inter;
  PF_UtilCallbacks& utils = s.utils;
  PF_ANSICallbacks& ansi = s.utils.ansi;
  PF_ColorCallbacks& color = s.utils.colorCB;
  PF_ParamUtilsSuite1& param = s.paramUtils;
  // A tuple rather than an array, because the entries differ in type with their signatures. A slot
  // our host does serve must stay out of the list, or whichever wiring ran last would win:
  // `sampling8.nn_sample` is here, while `sampling8.subpixel_sample` is not. The entry
  // `utils.subpixel_sample` is a different field from that one.
  return std::tuple{
      Slot<RefOnly>{"inter.abort", &inter.abort},
      Slot<Progress>{"inter.progress", &inter.progress},
      Slot<RefAndPointer>{"inter.register_ui", &inter.register_ui},
      Slot<CheckoutAudio>{"inter.checkout_layer_audio", &inter.checkout_layer_audio},
      Slot<RefAndPointer>{"inter.checkin_layer_audio", &inter.checkin_layer_audio},
      Slot<AudioData>{"inter.get_audio_data", &inter.get_audio_data},
      Slot<Sampling>{"utils->begin_sampling", &utils.begin_sampling},
      Slot<Sample<PF_Pixel>>{"utils->subpixel_sample", &utils.subpixel_sample},
      Slot<Sample<PF_Pixel>>{"utils->area_sample", &utils.area_sample},
      Slot<BatchFunction>{"utils->get_batch_func_is_deprecated",
                          &utils.get_batch_func_is_deprecated},
      Slot<Sampling>{"utils->end_sampling", &utils.end_sampling},
      Slot<CompositeRect>{"utils->composite_rect", &utils.composite_rect},
      Slot<Blend>{"utils->blend", &utils.blend},
      Slot<Convolve>{"utils->convolve", &utils.convolve},
      Slot<Copy>{"utils->copy", &utils.copy},
      Slot<GaussianKernel>{"utils->gaussian_kernel", &utils.gaussian_kernel},
      Slot<Premultiply>{"utils->premultiply", &utils.premultiply},
      Slot<PremultiplyColor<PF_Pixel>>{"utils->premultiply_color", &utils.premultiply_color},
      Slot<NewWorld>{"utils->new_world", &utils.new_world},
      Slot<DisposeWorld>{"utils->dispose_world", &utils.dispose_world},
      Slot<IterateOrigin<PF_IteratePixel8Func>>{"utils->iterate_origin", &utils.iterate_origin},
      Slot<IterateLut>{"utils->iterate_lut", &utils.iterate_lut},
      Slot<TransferRect>{"utils->transfer_rect", &utils.transfer_rect},
      Slot<TransformWorld>{"utils->transform_world", &utils.transform_world},
      Slot<NewHandle>{"utils->host_new_handle", &utils.host_new_handle},
      Slot<LockHandle>{"utils->host_lock_handle", &utils.host_lock_handle},
      Slot<HandleOnly>{"utils->host_unlock_handle", &utils.host_unlock_handle},
      Slot<HandleOnly>{"utils->host_dispose_handle", &utils.host_dispose_handle},
      Slot<CallbackAddress>{"utils->get_callback_addr", &utils.get_callback_addr},
      Slot<App>{"utils->app", &utils.app},
      Slot<PlatformData>{"utils->get_platform_data", &utils.get_platform_data},
      Slot<HandleSize>{"utils->host_get_handle_size", &utils.host_get_handle_size},
      Slot<IterateOrigin<PF_IteratePixel8Func>>{"utils->iterate_origin_non_clip_src",
                                                &utils.iterate_origin_non_clip_src},
      Slot<IterateGeneric>{"utils->iterate_generic", &utils.iterate_generic},
      Slot<ResizeHandle>{"utils->host_resize_handle", &utils.host_resize_handle},
      Slot<Sample<PF_Pixel16>>{"utils->subpixel_sample16", &utils.subpixel_sample16},
      Slot<Sample<PF_Pixel16>>{"utils->area_sample16", &utils.area_sample16},
      Slot<Fill16>{"utils->fill16", &utils.fill16},
      Slot<PremultiplyColor<PF_Pixel16>>{"utils->premultiply_color16", &utils.premultiply_color16},
      Slot<IterateOrigin<PF_IteratePixel16Func>>{"utils->iterate_origin16",
                                                 &utils.iterate_origin16},
      Slot<IterateOrigin<PF_IteratePixel16Func>>{"utils->iterate_origin_non_clip_src16",
                                                 &utils.iterate_origin_non_clip_src16},
      Slot<PixelData<PF_Pixel8>>{"utils->get_pixel_data8", &utils.get_pixel_data8},
      Slot<PixelData<PF_Pixel16>>{"utils->get_pixel_data16", &utils.get_pixel_data16},
      Slot<Math1>{"utils->ansi.atan", &ansi.atan},
      Slot<Math2>{"utils->ansi.atan2", &ansi.atan2},
      Slot<Math1>{"utils->ansi.ceil", &ansi.ceil},
      Slot<Math1>{"utils->ansi.cos", &ansi.cos},
      Slot<Math1>{"utils->ansi.exp", &ansi.exp},
      Slot<Math1>{"utils->ansi.fabs", &ansi.fabs},
      Slot<Math1>{"utils->ansi.floor", &ansi.floor},
      Slot<Math2>{"utils->ansi.fmod", &ansi.fmod},
      Slot<Math2>{"utils->ansi.hypot", &ansi.hypot},
      Slot<Math1>{"utils->ansi.log", &ansi.log},
      Slot<Math1>{"utils->ansi.log10", &ansi.log10},
      Slot<Math2>{"utils->ansi.pow", &ansi.pow},
      Slot<Math1>{"utils->ansi.sin", &ansi.sin},
      Slot<Math1>{"utils->ansi.tan", &ansi.tan},
      Slot<Math1>{"utils->ansi.asin", &ansi.asin},
      Slot<Math1>{"utils->ansi.acos", &ansi.acos},
      Slot<ToThreeFixed>{"utils->colorCB.RGBtoHLS", &color.RGBtoHLS},
      Slot<FromThreeFixed>{"utils->colorCB.HLStoRGB", &color.HLStoRGB},
      Slot<ToThreeFixed>{"utils->colorCB.RGBtoYIQ", &color.RGBtoYIQ},
      Slot<FromThreeFixed>{"utils->colorCB.YIQtoRGB", &color.YIQtoRGB},
      Slot<PixelMeasure>{"utils->colorCB.Luminance", &color.Luminance},
      Slot<PixelMeasure>{"utils->colorCB.Hue", &color.Hue},
      Slot<PixelMeasure>{"utils->colorCB.Lightness", &color.Lightness},
      Slot<PixelMeasure>{"utils->colorCB.Saturation", &color.Saturation},
      Slot<IsEqual>{"SPBasicSuite.IsEqual", &s.basic.IsEqual},
      Slot<AllocateBlock>{"SPBasicSuite.AllocateBlock", &s.basic.AllocateBlock},
      Slot<FreeBlock>{"SPBasicSuite.FreeBlock", &s.basic.FreeBlock},
      Slot<ReallocateBlock>{"SPBasicSuite.ReallocateBlock", &s.basic.ReallocateBlock},
      Slot<Undefined>{"SPBasicSuite.Undefined", &s.basic.Undefined},
      Slot<Sample<PF_Pixel>>{"PF Sampling8 Suite.nn_sample", &s.sampling8.nn_sample},
      Slot<Sample<PF_Pixel>>{"PF Sampling8 Suite.area_sample", &s.sampling8.area_sample},
      Slot<Sample<PF_Pixel16>>{"PF Sampling16 Suite.nn_sample16", &s.sampling16.nn_sample16},
      Slot<Sample<PF_Pixel16>>{"PF Sampling16 Suite.area_sample16", &s.sampling16.area_sample16},
      Slot<Sample<PF_PixelFloat>>{"PF SamplingFloat Suite.nn_sample_float",
                                  &s.samplingFloat.nn_sample_float},
      Slot<Sample<PF_PixelFloat>>{"PF SamplingFloat Suite.area_sample_float",
                                  &s.samplingFloat.area_sample_float},
      Slot<IterateOrigin<PF_IteratePixelFloatFunc>>{"PF iterateFloat Suite.iterate_origin",
                                                    &s.iterateFloat.iterate_origin},
      Slot<IterateOrigin<PF_IteratePixelFloatFunc>>{
          "PF iterateFloat Suite.iterate_origin_non_clip_src",
          &s.iterateFloat.iterate_origin_non_clip_src},
      Slot<SuiteNewWorld>{"PF World Suite.PF_NewWorld", &s.worldSuite.PF_NewWorld},
      Slot<DisposeWorld>{"PF World Suite.PF_DisposeWorld", &s.worldSuite.PF_DisposeWorld},
      Slot<RefAndPointer>{"PF Param Utils Suite.PF_GetCurrentStateObsolete",
                          &param.PF_GetCurrentStateObsolete},
      Slot<ParamChanged>{"PF Param Utils Suite.PF_HasParamChangedObsolete",
                         &param.PF_HasParamChangedObsolete},
      Slot<InputsChanged>{"PF Param Utils Suite.PF_HaveInputsChangedOverTimeSpanObsolete",
                          &param.PF_HaveInputsChangedOverTimeSpanObsolete},
      Slot<IdenticalCheckout>{"PF Param Utils Suite.PF_IsIdenticalCheckout",
                              &param.PF_IsIdenticalCheckout},
      Slot<FindKeyframeTime>{"PF Param Utils Suite.PF_FindKeyframeTime",
                             &param.PF_FindKeyframeTime},
      Slot<KeyframeCount>{"PF Param Utils Suite.PF_GetKeyframeCount", &param.PF_GetKeyframeCount},
      Slot<CheckoutKeyframe>{"PF Param Utils Suite.PF_CheckoutKeyframe",
                             &param.PF_CheckoutKeyframe},
      Slot<CheckinKeyframe>{"PF Param Utils Suite.PF_CheckinKeyframe", &param.PF_CheckinKeyframe},
      Slot<KeyIndexToTime>{"PF Param Utils Suite.PF_KeyIndexToTime", &param.PF_KeyIndexToTime},
      Slot<GuidMixIn>{"pre-render cb->GuidMixInPtr", &s.preCallbacks.GuidMixInPtr},
  };
}

using UnneededSlotTable = decltype(UnneededSlots(std::declval<HostState&>()));

// What a trap answers: the error code where the slot answers one (every
// 32-bit integer answer here is an error code), NaN for a number, else
// nothing (a null pointer, a size of 0).
template <typename Result>
Result Refusal() {
  // Takes in the slots that answer an error code, so an effect that tests the answer sees a
  // failure and not a success it did not get. The branch is picked while compiling, since a
  // number, a pointer and void could not share one return statement.
  if constexpr (std::is_same_v<Result, std::int32_t>) {
    return PF_Err_INVALID_CALLBACK;
  } else if constexpr (std::is_floating_point_v<Result>) {
    // A maths slot has no error code to give. NaN carries on through later arithmetic, so a value
    // computed from it is hard to mistake for a real result.
    return std::numeric_limits<Result>::quiet_NaN();
  } else {
    // This holds for void as well: `Result()` is then an expression that a void function may
    // return, so the HandleOnly slots need no branch of their own.
    return Result();
  }
}

// Declared but not defined, so that a trap can be made just for a Slot type; with another argument
// the program does not compile.
template <std::size_t N, typename Signature>
struct Trap;

// Takes the slot's signature apart into result and arguments, so that Call gets the same function
// type. N keeps slots of equal signature apart: `ansi.sin` and `ansi.cos` are both Slot<Math1>,
// and the index is what lets each trap report its own name.
template <std::size_t N, typename Result, typename... Args>
struct Trap<N, Slot<Result(Args...)>> {
  // Static, so there is no hidden object argument and its address fits a plain callback slot. The
  // parameters have no names because none is read: whatever pointers the effect passes, nothing is
  // followed.
  static Result Call(Args...) {
    // On a thread that has no current host there is nowhere to record the fault, and the refusal
    // below is then the only sign of the call.
    if (HostState* state = CurrentState()) {
      // The table is rebuilt just to fetch the name at index N, a cost paid only when a trap is
      // hit. The `std::string` has to come first, since two plain character pointers cannot be
      // joined with a plus.
      RecordProtocolFault(*state, std::string("called ") + std::get<N>(UnneededSlots(*state)).name);
    }
    // Answered with or without a host. An effect that ignores this value still leaves the recorded
    // fault behind.
    return Refusal<Result>();
  }
};

// Expands over the indexes 0, 1, 2 and so on to the end of the table, because a tuple's entries
// are reached by an index known while compiling, not by a loop variable.
template <std::size_t... N>
void WireEach(HostState& state, std::index_sequence<N...>) {
  // For N = 0 the entry is `inter.abort`: the address of Trap<0, Slot<RefOnly>>::Call is written
  // into that field of `state`. The table being const protects the pointers in it, not the slots
  // they lead to. The cast drops the function's type, so a caller must use the slot with the
  // signature listed for it.
  const UnneededSlotTable slots = UnneededSlots(state);
  ((*std::get<N>(slots).place =
        reinterpret_cast<void*>(&Trap<N, std::tuple_element_t<N, UnneededSlotTable>>::Call)),
   ...);
}

}  // namespace

// Overwrites the listed slots without looking at what they held. It takes no lock, so it belongs
// before other threads use the state.
void WireUnneededSlots(HostState& state) {
  // The count comes from the table's type, so there is no number to keep in step when an entry is
  // added.
  WireEach(state, std::make_index_sequence<std::tuple_size_v<UnneededSlotTable>>{});
}

}  // namespace sim
