/*
 * Registers the rows of kParamTable with the host and later switches a parameter's enabled state.
 * UpdateColorParamUI picks EnableParam or DisableParam, and both pass a small change to
 * UpdateParamUI, which applies it to a copy and sends that to the host.
 */
#include "params.h"

#include <cstring>

#include "AE_EffectCB.h"

namespace {

// Layer, checkbox, colour, point, popup, arbitrary data and path controls
// have no twirly of their own to collapse.
constexpr A_long kTypesWithoutTwirly = 0x18F1;

bool HasTwirly(PF_ParamType type) {
  // The range test keeps the shift within the 13 types the mask covers; types outside it count as
  // having a twirly. Color is type 5 and bit 5 of 0x18F1 is set, so it has none.
  return type < PF_Param_LAYER || type > PF_Param_PATH || ((kTypesWithoutTwirly >> type) & 1) == 0;
}

template <typename Change>
PF_Err UpdateParamUI(RenderCall& call, ParamIndex index, Change change) {
  PF_ParamDef copy = *call.params[ToHost(index)];
  change(copy);
  const PF_ParamUtilsSuite1* paramUtils = call.suites.ParamUtilsSuite1();
  return paramUtils->PF_UpdateParamUI(call.inData->effect_ref, ToHost(index), &copy);
}

}  // namespace

PF_Err SetupParams(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[]) {
  PF_ParamDef def;
  for (const ParamDescription& param : kParamTable) {
    // Cleared for each row so that nothing left from the previous one is registered again.
    std::memset(&def, 0, sizeof def);
    def.param_type = param.type;
    in_data->utils->ansi.strcpy(def.name, param.name);
    def.ui_flags = param.uiFlags;
    def.flags = param.flags;
    def.u = param.settings;
    def.uu.id = param.id;
    // Index -1 appends, so table order becomes the host's index order.
    if (const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def)) return err;
  }
  out_data->num_params = kParamCount;
  return PF_Err_NONE;
}

PF_Err UpdateColorParamUI(RenderCall& call) {
  const bool setColor = call.params[ToHost(ParamIndex::SetColor)]->u.bd.value != 0;
  return setColor ? EnableParam(call, ParamIndex::Color) : DisableParam(call, ParamIndex::Color);
}

PF_Err EnableParam(RenderCall& call, ParamIndex index) {
  return UpdateParamUI(call, index, [](PF_ParamDef& def) { def.ui_flags &= ~PF_PUI_DISABLED; });
}

PF_Err DisableParam(RenderCall& call, ParamIndex index) {
  return UpdateParamUI(call, index, [](PF_ParamDef& def) {
    def.ui_flags |= PF_PUI_DISABLED;
    if (HasTwirly(def.param_type)) def.flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
  });
}
