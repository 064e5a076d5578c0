/*
 * Turns frame settings and a layer into the commands an effect receives, and passes back its error
 * with what it produced. Commands go out through Host::Send, and the state they share, such as
 * in_data and the current layer, sits in the host rather than in Effect. A render therefore fills
 * in_data and lends the layer before its first command, so that Send takes its snapshot of
 * finished values.
 */
#include "effect_driver.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "host_state.h"

namespace sim {
namespace {

// The layer's full-resolution extent along one axis: its size at the current
// downsampling times den / num.
A_long FullSize(A_long size, const PF_RationalScale& downsample) {
  if (downsample.num <= 0 || downsample.den == 0) return size;
  // Widening to 64 bits keeps the product from overflowing before the clamp below. A size of 960
  // at 1/2 gives 960 * 2 / 1 = 1920; fractions are cut off.
  const std::int64_t full = static_cast<std::int64_t>(size) * downsample.den / downsample.num;
  return static_cast<A_long>(std::min<std::int64_t>(full, std::numeric_limits<A_long>::max()));
}

void ApplySettings(const World& layer, const FrameSettings& settings, PF_InData* in_data) {
  in_data->downsample_x = settings.downsampleX;
  in_data->downsample_y = settings.downsampleY;
  in_data->pixel_aspect_ratio = settings.pixelAspect;
  in_data->quality = settings.quality;
  in_data->width =
      settings.fullWidth != 0 ? settings.fullWidth : FullSize(layer.width(), settings.downsampleX);
  in_data->height = settings.fullHeight != 0 ? settings.fullHeight
                                             : FullSize(layer.height(), settings.downsampleY);
}

// The driver lends the caller's layer for one render only.
class LayerLoan {
 public:
  LayerLoan(Host& host, const World& layer) : host_(host) { host_.SetLayer(&layer); }
  ~LayerLoan() { host_.SetLayer(nullptr); }
  // A copy's destructor would take the layer from the host while the original loan is still
  // running.
  LayerLoan(const LayerLoan&) = delete;
  LayerLoan& operator=(const LayerLoan&) = delete;

 private:
  Host& host_;
};

}  // namespace

PF_Err Effect::Call(PF_Cmd cmd, PF_LayerDef* output, void* extra) {
  return host_.Send(entry_, cmd, output, extra);
}

PF_Err Effect::GlobalSetup() { return Call(PF_Cmd_GLOBAL_SETUP); }

PF_Err Effect::ParamsSetup() {
  host_.ResetRegistration();
  return Call(PF_Cmd_PARAMS_SETUP);
}

PF_Err Effect::UpdateParamsUI() { return Call(PF_Cmd_UPDATE_PARAMS_UI); }

PF_Err Effect::About(std::string* text) {
  PF_OutData* out_data = host_.OutData();
  // Without this, an effect that writes nothing would appear to return the previous message.
  out_data->return_msg[0] = '\0';
  const PF_Err err = Call(PF_Cmd_ABOUT);
  if (text) {
    // The search stops at the end of the array, so a message that fills it without a terminator is
    // still copied within bounds.
    const char* msg = out_data->return_msg;
    *text = std::string(msg, std::find(msg, msg + sizeof(out_data->return_msg), '\0'));
  }
  return err;
}

PF_Err Effect::SmartRender(const World& layer, const FrameSettings& settings, World* output,
                           PF_LRect* maxResult) {
  if (layer.depth() != settings.depth) return PF_Err_BAD_CALLBACK_PARAM;
  ApplySettings(layer, settings, host_.InData());
  LayerLoan loan(host_, layer);
  host_.SetOutputDepth(settings.depth);
  const PF_LRect request = settings.request.value_or(PF_LRect{0, 0, layer.width(), layer.height()});
  PF_PreRenderExtra* pre = host_.PreRenderExtra(request);
  PF_Err err = Call(PF_Cmd_SMART_PRE_RENDER, nullptr, pre);
  // Copied before the error check, so the caller gets the rectangle even when the pre-render
  // failed.
  if (maxResult) *maxResult = pre->output->max_result_rect;
  if (err != PF_Err_NONE) return err;
  err = Call(PF_Cmd_SMART_RENDER, nullptr, host_.SmartRenderExtra());
  if (output) *output = std::move(*host_.Output());
  return err;
}

PF_Err Effect::ClassicRender(const World& layer, const FrameSettings& settings, World* output) {
  if (layer.depth() != settings.depth) return PF_Err_BAD_CALLBACK_PARAM;
  ApplySettings(layer, settings, host_.InData());
  LayerLoan loan(host_, layer);
  World rendered(layer.width(), layer.height(), settings.depth);
  const PF_Err err = Call(PF_Cmd_RENDER, rendered.get());
  // Handed over even on an error, so *output may hold an unfinished frame.
  if (output) *output = std::move(rendered);
  return err;
}

}  // namespace sim
