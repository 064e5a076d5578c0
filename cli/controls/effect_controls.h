// The effect's controls as the command offers them, derived from the records
// the module registers: one option per control, named after its label
// ("Ray Length" gives --ray-length), with the record's range, default and
// popup choices. Nothing here knows the effect's parameters by name.
#pragma once

#include <span>
#include <vector>

#include "AE_Effect.h"
#include "arguments.h"
#include "control.h"
#include "option_name.h"

namespace cli {

// The registered records the command can set, in index order; records of
// other types are left at their defaults.
std::vector<Control> ControlsOf(const std::vector<PF_ParamDef>& registered);

// The options the controls add to the command line.
std::vector<OptionDefinition> OptionDefinitionsOf(std::span<const Control> controls);

}  // namespace cli
