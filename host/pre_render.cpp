/*
 * Declares the input the render needs and the area it can fill. Two checkouts of the same layer
 * run in turn, the first to learn its extent and the second to request it whole; both rectangles
 * then go with the Center, Ray Length and Burst values into ExpandBounds, which gives the output
 * bounds.
 */
#include "pre_render.h"

#include "output_bounds.h"
#include "param_readers.h"

PF_Err PreRender(RenderCall& call, PF_PreRenderExtra* extra) {
  PF_InData* in_data = call.inData;
  const A_long time = in_data->current_time;
  const A_long step = in_data->time_step;
  const A_u_long scale = in_data->time_scale;
  const PF_ParamIndex layer = ToHost(ParamIndex::Input);

  PF_RenderRequest request = extra->input->output_request;
  // One pixel is enough, since max_result_rect reports the extent whatever is asked for.
  request.rect = {0, 0, 1, 1};
  request.field = PF_Field_FRAME;
  request.preserve_rgb_of_zero_alpha = false;
  PF_CheckoutResult result{};
  // The probe only learns the layer's full extent; its pixels are never retrieved.
  if (const PF_Err err = extra->cb->checkout_layer(in_data->effect_ref, layer, ProbeCheckoutId,
                                                   &request, time, step, scale, &result)) {
    return err;
  }
  const PF_LRect layerRect = result.max_result_rect;

  // Rays can sample far from the requested output, so the whole layer is asked for; SmartRender
  // fetches the pixels under this InputCheckoutId.
  request.rect = layerRect;
  if (const PF_Err err = extra->cb->checkout_layer(in_data->effect_ref, layer, InputCheckoutId,
                                                   &request, time, step, scale, &result)) {
    return err;
  }
  const PF_LRect inputRect = result.result_rect;

  const PointValue center = ReadPoint(in_data, ParamIndex::Center, time, step, scale);
  const double rayLength = ReadSlider(in_data, ParamIndex::RayLength, time, step, scale);
  const auto burst =
      static_cast<BurstMode>(ReadPopup(in_data, ParamIndex::Burst, time, step, scale));

  const PF_LRect bounds = ExpandBounds(layerRect, inputRect, center.x, center.y, rayLength, burst);
  extra->output->max_result_rect = bounds;
  extra->output->result_rect = ClampToBounds(extra->input->output_request.rect, bounds);
  return PF_Err_NONE;
}
