// checkout_param, checkin_param and add_param over the host's parameter store,
// and the parameter array of the classic commands.
#include "host_state.h"
#include "poison.h"

namespace sim {
namespace {

double SecondsOf(A_long time, A_u_long timeScale) {
  return static_cast<double>(time) / static_cast<double>(timeScale);
}

PF_Err CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                     A_long /*time_step*/, A_u_long time_scale, PF_ParamDef* param) {
  HostState* state = StateOf(effect_ref);
  if (!state || !param) return PF_Err_BAD_CALLBACK_PARAM;
  {
    std::lock_guard lock(state->mutex);
    ++state->checkouts;
    state->checkoutLog.push_back(index);
  }
  if (const PF_Err err = state->failures.Check(Callback::CheckoutParam)) return err;
  if (time_scale == 0) return PF_Err_BAD_CALLBACK_PARAM;
  std::lock_guard lock(state->mutex);
  if (index == 0) {
    *param = state->layerParam;
    return PF_Err_NONE;
  }
  return state->store.ValueAt(index, SecondsOf(what_time, time_scale), param);
}

PF_Err CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) {
  HostState* state = StateOf(effect_ref);
  if (!state) return PF_Err_BAD_CALLBACK_PARAM;
  {
    std::lock_guard lock(state->mutex);
    ++state->checkins;
  }
  if (const PF_Err err = state->failures.Check(Callback::CheckinParam)) return err;
  return param ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
  HostState* state = StateOf(effect_ref);
  if (!state || !def) return PF_Err_BAD_CALLBACK_PARAM;
  if (const PF_Err err = state->failures.Check(Callback::AddParam)) return err;
  PF_Err err;
  {
    std::lock_guard lock(state->mutex);
    err = state->store.Register(index, *def);
    // The host's own field of the record it keeps.
    if (err == PF_Err_NONE) {
      Poison(
          state->store.Value(static_cast<PF_ParamIndex>(state->store.Registered().size())).unused);
    }
  }
  RefreshParams(*state);
  return err;
}

}  // namespace

void WireInteractCallbacks(HostState& state) {
  state.inData.inter.checkout_param = CheckoutParam;
  state.inData.inter.checkin_param = CheckinParam;
  state.inData.inter.add_param = AddParam;
}

void RefreshParams(HostState& state) {
  std::lock_guard lock(state.mutex);
  const A_u_long scale = state.inData.time_scale;
  const double seconds = scale == 0 ? 0.0 : SecondsOf(state.inData.current_time, scale);
  // The array holds what the effect registered, as a host learns it.
  const std::size_t count = 1 + state.store.Registered().size();
  state.atTime.resize(count);
  state.params.resize(count);
  state.params[0] = &state.layerParam;
  for (std::size_t i = 1; i < count; ++i) {
    const auto index = static_cast<PF_ParamIndex>(i);
    // Without keyframes the array holds the stored record itself, so a value
    // written through either stays put.
    if (state.store.HasKeyframes(index)) {
      state.store.ValueAt(index, seconds, &state.atTime[i]);
      state.params[i] = &state.atTime[i];
    } else {
      state.params[i] = &state.store.Value(index);
    }
  }
}

}  // namespace sim
