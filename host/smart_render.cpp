/*
 * Fetches the worlds for the checkout PreRender made, stores them in the RenderCall and sends the
 * render to the routine for the output's depth. SmartRender must fill call.output before
 * RenderByPixelFormat, because QueryPixelFormat asks about that world and keeps the answer in
 * call.pixelFormat.
 */
#include "smart_render.h"

#include "AE_EffectCB.h"
#include "AE_EffectCBSuites.h"
#include "host_services.h"
#include "output_bounds.h"
#include "render.h"

namespace {

// A reversed rectangle counts as empty too, such as left 10 with right 5.
bool IsEmpty(const PF_LRect& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

bool HasPixels(const PF_EffectWorld& world) { return world.width > 0 && world.height > 0; }

}  // namespace

PF_Err SmartRender(RenderCall& call, PF_SmartRenderExtra* extra) {
  PF_InData* in_data = call.inData;
  PF_EffectWorld* input = nullptr;
  PF_EffectWorld* output = nullptr;
  if (const PF_Err err =
          extra->cb->checkout_layer_pixels(in_data->effect_ref, InputCheckoutId, &input)) {
    return err;
  }
  if (const PF_Err err = extra->cb->checkout_output(in_data->effect_ref, &output)) return err;
  if (!input || !output) return PF_Err_NONE;

  call.input = input;
  call.output = output;
  call.smartExtra = extra;

  if (IsEmpty(extra->input->output_request.rect)) {
    // A null colour means transparent black and a null area the whole world.
    return in_data->utils->fill(in_data->effect_ref, nullptr, nullptr, output);
  }
  // A world without pixels is passed over before the format query, so it cannot end in the
  // bad-format error.
  if (HasPixels(*input) && HasPixels(*output)) return RenderByPixelFormat(call);
  return PF_Err_NONE;
}

PF_PixelFormat QueryPixelFormat(RenderCall& call) {
  // A known format is returned without asking again; with no output there is nothing to ask about.
  if (call.pixelFormat != PF_PixelFormat_INVALID || !call.output) return call.pixelFormat;

  const ScopedSuite world(call.inData->pica_basicP, kPFWorldSuite, kPFWorldSuiteVersion2);
  if (const auto* worldSuite = static_cast<const PF_WorldSuite2*>(world.get())) {
    // A format the host leaves unwritten stays INVALID.
    worldSuite->PF_GetPixelFormat(call.output, &call.pixelFormat);
  } else {
    call.pixelFormat = (call.output->world_flags & PF_WorldFlag_DEEP) ? PF_PixelFormat_ARGB64
                                                                      : PF_PixelFormat_ARGB32;
  }
  return call.pixelFormat;
}

PF_Err RenderByPixelFormat(RenderCall& call) {
  switch (QueryPixelFormat(call)) {
    case PF_PixelFormat_ARGB128:
      return RenderFloat(call);
    case PF_PixelFormat_ARGB64:
      return Render16(call);
    case PF_PixelFormat_ARGB32:
      return Render8(call);
    default:
      return PF_Err_BAD_CALLBACK_PARAM;
  }
}
