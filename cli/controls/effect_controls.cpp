/*
 * Turns the records a module registers into controls, and those controls into option definitions
 * for the argument parser. Both steps take what depends on the kind from the traits table. A
 * record with no row there, or whose label gives no option name, is passed over.
 */
#include "effect_controls.h"

#include <algorithm>

#include "control_kinds.h"
#include "numbers.h"

namespace cli {
namespace {

std::string LabelOf(const PF_ParamDef& def) {
  // The text in nameptr stands in only for a checkbox whose own name is empty.
  if (def.param_type == PF_Param_CHECKBOX && def.name[0] == '\0' && def.u.bd.u.nameptr) {
    return def.u.bd.u.nameptr;
  }
  return def.name;
}

std::vector<std::string> ChoicesOf(const PF_ParamDef& def) {
  std::vector<std::string> choices;
  if (!def.u.pd.u.namesptr) return choices;
  for (const std::string_view choice : SplitList(def.u.pd.u.namesptr, '|')) {
    choices.emplace_back(choice);
  }
  // The record's count bounds a choice string that runs on.
  const auto count = static_cast<std::size_t>(std::max<A_short>(def.u.pd.num_choices, 0));
  // This only shortens the list: missing names are not padded, and a negative count is taken as 0.
  if (choices.size() > count) choices.resize(count);
  return choices;
}

}  // namespace

std::vector<Control> ControlsOf(const std::vector<PF_ParamDef>& registered) {
  std::vector<Control> controls;
  for (std::size_t i = 0; i < registered.size(); ++i) {
    const PF_ParamDef& def = registered[i];
    const ControlKindTraits* traits = TraitsOfType(def.param_type);
    const std::string label = LabelOf(def);
    if (!traits || OptionNameOf(label).empty()) continue;
    // Skipped records still count towards the index, so it matches the host's numbering, where
    // parameter 0 is the input layer.
    controls.push_back(
        {static_cast<PF_ParamIndex>(i + 1), traits->kind, label, OptionNameOf(label),
         traits->kind == ControlKind::kPopup ? ChoicesOf(def) : std::vector<std::string>{},
         traits->keyframes && (def.flags & PF_ParamFlag_CANNOT_TIME_VARY) == 0, def});
  }
  return controls;
}

std::vector<OptionDefinition> OptionDefinitionsOf(std::span<const Control> controls) {
  std::vector<OptionDefinition> known;
  for (const Control& control : controls) {
    const bool isSwitch = TraitsOf(control.kind).isSwitch;
    known.push_back({control.option, !isSwitch, !isSwitch});
  }
  return known;
}

}  // namespace cli
