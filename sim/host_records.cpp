// The records our host hands an effect, filled in full as a host fills them:
// every field the effect reads holds a real value, every other field the
// poison pattern, so that a module reading a field it has no business with
// renders wrong.
#include "host_records.h"

#include "poison.h"

namespace sim {

void FillInData(PF_InData& in_data) {
  Poison(in_data);
  in_data.quality = PF_Quality_HI;
  in_data.version = {13, 0};
  in_data.current_time = 0;
  in_data.time_step = 1;
  in_data.time_scale = 1;
  in_data.width = 0;
  in_data.height = 0;
  in_data.downsample_x = {1, 1};
  in_data.downsample_y = {1, 1};
  in_data.pixel_aspect_ratio = {1, 1};
}

void FillOutData(PF_OutData& out_data) {
  Poison(out_data);
  // What the effect may set, or read back after setting it, starts cleared.
  out_data.my_version = 0;
  out_data.global_data = nullptr;
  out_data.num_params = 0;
  out_data.sequence_data = nullptr;
  out_data.flat_sdata_size = 0;
  out_data.frame_data = nullptr;
  out_data.out_flags = 0;
  out_data.return_msg[0] = '\0';
  out_data.out_flags2 = 0;
}

PF_RenderRequest FullRequest(const PF_LRect& rect) {
  PF_RenderRequest request;
  Poison(request);
  request.rect = rect;
  request.field = PF_Field_FRAME;
  request.channel_mask = kAllChannels;
  // The opposite of what the pre-render asks for, so that its own setting shows.
  request.preserve_rgb_of_zero_alpha = true;
  return request;
}

void FillPreRenderInput(PF_PreRenderInput& input, const PF_LRect& rect) {
  Poison(input);
  input.output_request = FullRequest(rect);
}

void FillPreRenderOutput(PF_PreRenderOutput& output) {
  Poison(output);
  // Pre-render data is the effect's to set; the host starts with none.
  output.pre_render_data = nullptr;
  output.delete_pre_render_data_func = nullptr;
}

void FillSmartRenderInput(PF_SmartRenderInput& input, const PF_RenderRequest& request,
                          void* pre_render_data) {
  Poison(input);
  input.output_request = request;
  input.pre_render_data = pre_render_data;
}

void FillCheckoutResult(PF_CheckoutResult& result, const PF_LRect& delivered,
                        const PF_LRect& extent, const PF_InData& in_data) {
  Poison(result);
  result.result_rect = delivered;
  result.max_result_rect = extent;
  result.par = in_data.pixel_aspect_ratio;
  result.solid = false;
  result.ref_width = in_data.width;
  result.ref_height = in_data.height;
}

void PoisonWorldExtras(PF_EffectWorld& world) {
  Poison(world.reserved0);
  Poison(world.reserved1);
  Poison(world.extent_hint);
  Poison(world.platform_ref);
  Poison(world.reserved_long1);
  Poison(world.reserved_long4);
  Poison(world.pix_aspect_ratio);
  Poison(world.reserved_long2);
  Poison(world.reserved_long3);
  Poison(world.dephault);
}

}  // namespace sim
