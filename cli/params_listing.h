// `solvane params`: the module's controls as a host's effect controls list
// them, with the render option that sets each.
#pragma once

#include <string>

#include "effect_session.h"

namespace cli {

// Sends UPDATE_PARAMS_UI first, so that the disabled state is the module's.
std::string ListParams(EffectSession& session, const std::string& modulePath);

}  // namespace cli
