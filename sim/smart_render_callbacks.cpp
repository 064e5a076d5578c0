// The Smart Render side of our host: the layer it delivers, the pre-render
// and render records, and the checkout callbacks they carry.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "host_records.h"
#include "host_state.h"
#include "rects.h"

namespace sim {
namespace {

// What the host delivers of a request: nothing is (0, 0, 0, 0).
PF_LRect Delivered(const PF_LRect& request, const PF_LRect& extent) {
  // A 100 by 80 layer asked for (-10, -10, 50, 50) delivers (0, 0, 50, 50). A request that misses
  // the layer gets one fixed form of empty, whatever edges the intersection left.
  const PF_LRect r = Intersection(request, extent);
  return IsEmpty(r) ? PF_LRect{0, 0, 0, 0} : r;
}

// right - left without overflow, 0 for an empty span.
A_long Span(A_long from, A_long to) {
  // Subtracted in 64 bits, since the edges come from the effect's answer: from -2147483648 to
  // 2147483647 is 4294967295, which is cut to 2147483647. Reversed edges such as 10 and 4 give -6
  // and so 0.
  const std::int64_t span = static_cast<std::int64_t>(to) - from;
  return static_cast<A_long>(std::clamp<std::int64_t>(span, 0, std::numeric_limits<A_long>::max()));
}

PF_Err CheckoutLayer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                     const PF_RenderRequest* req, A_long what_time, A_long time_step,
                     A_u_long time_scale, PF_CheckoutResult* checkout_result) {
  HostState* state = StateOf(effect_ref);
  if (!state || !req || !checkout_result) return PF_Err_BAD_CALLBACK_PARAM;
  if (const PF_Err err = state->failures.Check(Callback::CheckoutLayer)) return err;
  if (index != 0) return PF_Err_INVALID_INDEX;
  std::lock_guard lock(state->mutex);
  if (!state->layer) return PF_Err_BAD_CALLBACK_PARAM;
  state->layerCheckouts.push_back({index, checkout_idL, *req, what_time, time_step, time_scale});
  state->checkedOutIds.insert(checkout_idL);
  const PF_LRect extent{0, 0, state->layer->width(), state->layer->height()};
  // The second rectangle stays the full layer however small the request: for (90, 70, 120, 100), a
  // 100 by 80 layer gives (90, 70, 100, 80) and (0, 0, 100, 80).
  FillCheckoutResult(*checkout_result, Delivered(req->rect, extent), extent, state->inData);
  return PF_Err_NONE;
}

PF_Err CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_idL, PF_EffectWorld** pixels) {
  HostState* state = StateOf(effect_ref);
  if (!state || !pixels) return PF_Err_BAD_CALLBACK_PARAM;
  if (const PF_Err err = state->failures.Check(Callback::CheckoutLayerPixels)) return err;
  std::lock_guard lock(state->mutex);
  // The id must come from a layer checkout made since the last PreRenderExtra, which empties the
  // set.
  if (!state->layer || state->checkedOutIds.count(checkout_idL) == 0) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  ++state->layerPixelCheckouts;
  *pixels = &state->layerWorld;
  return PF_Err_NONE;
}

PF_Err CheckinLayerPixels(PF_ProgPtr effect_ref, A_long checkout_idL) {
  HostState* state = StateOf(effect_ref);
  if (!state) return PF_Err_BAD_CALLBACK_PARAM;
  std::lock_guard lock(state->mutex);
  // The id stays in the set after a checkin, so it is the two counters that show whether checkouts
  // and checkins balance.
  if (state->checkedOutIds.count(checkout_idL) == 0) return PF_Err_BAD_CALLBACK_PARAM;
  ++state->layerPixelCheckins;
  return PF_Err_NONE;
}

PF_Err CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
  HostState* state = StateOf(effect_ref);
  if (!state || !output) return PF_Err_BAD_CALLBACK_PARAM;
  if (const PF_Err err = state->failures.Check(Callback::CheckoutOutput)) return err;
  std::lock_guard lock(state->mutex);
  if (!state->output) return PF_Err_BAD_CALLBACK_PARAM;
  *output = state->output->get();
  return PF_Err_NONE;
}

}  // namespace

void WireSmartRenderCallbacks(HostState& state) {
  state.preCallbacks.checkout_layer = CheckoutLayer;
  state.smartCallbacks.checkout_layer_pixels = CheckoutLayerPixels;
  state.smartCallbacks.checkin_layer_pixels = CheckinLayerPixels;
  state.smartCallbacks.checkout_output = CheckoutOutput;
  // The extras point into the state itself, so the records can be refilled in place without wiring
  // again, and the state must keep its address.
  state.preExtra = {&state.preInput, &state.preOutput, &state.preCallbacks};
  state.smartExtra = {&state.smartInput, &state.smartCallbacks};
}

void Host::SetLayer(const World* layer) {
  State& state = *state_;
  {
    std::lock_guard lock(state.mutex);
    // Only the pointer is kept, so the world must stay alive until another layer or null is set.
    state.layer = layer;
    state.layerWorld = layer ? *layer->get() : PF_EffectWorld{};
    state.layerParam.u.ld = state.layerWorld;
    if (layer) {
      // Both copies of the world record are registered, as each has its own address and an effect
      // may ask for the format of either.
      RegisterWorld(&state.layerWorld, layer->depth());
      RegisterWorld(&state.layerParam.u.ld, layer->depth());
    } else {
      UnregisterWorld(&state.layerWorld);
      UnregisterWorld(&state.layerParam.u.ld);
    }
  }
  RefreshParams(state);
}

void Host::SetOutputDepth(Depth depth) {
  std::lock_guard lock(state_->mutex);
  state_->outputDepth = depth;
}

PF_PreRenderExtra* Host::PreRenderExtra(const PF_LRect& request) {
  State& state = *state_;
  std::lock_guard lock(state.mutex);
  FillPreRenderInput(state.preInput, request);
  FillPreRenderOutput(state.preOutput);
  state.checkedOutIds.clear();
  return &state.preExtra;
}

PF_SmartRenderExtra* Host::SmartRenderExtra() {
  PF_LRect request;
  {
    // Copied out under a lock that ends first, because the overload called next takes the same
    // mutex.
    std::lock_guard lock(state_->mutex);
    request = state_->preInput.output_request.rect;
  }
  return SmartRenderExtra(request);
}

PF_SmartRenderExtra* Host::SmartRenderExtra(const PF_LRect& request) {
  State& state = *state_;
  std::lock_guard lock(state.mutex);
  PF_RenderRequest smartRequest = state.preInput.output_request;
  smartRequest.rect = request;
  FillSmartRenderInput(state.smartInput, smartRequest, state.preOutput.pre_render_data);
  const PF_LRect& result = state.preOutput.result_rect;
  const Depth depth = state.outputDepth.value_or(state.layer ? state.layer->depth() : Depth::k8);
  // The effect's pre-render must have filled the result rectangle by now: (10, 20, 110, 70) makes
  // a 100 by 50 world with its origin at (10, 20). A world pointer from an earlier CheckoutOutput
  // is not to be kept across this.
  state.output =
      std::make_unique<World>(Span(result.left, result.right), Span(result.top, result.bottom),
                              depth, result.left, result.top);
  return &state.smartExtra;
}

}  // namespace sim
