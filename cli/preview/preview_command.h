// `solvane preview`: a page on this machine that renders one image through
// the module as the user picks the Center on it and moves the controls.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "effect_controls.h"

namespace cli {

// Serves until interrupted; usage, file and module errors as command errors.
int Preview(const std::vector<std::string>& args);

std::string PreviewHelp(std::span<const Control> controls, const std::string& moduleProblem);

}  // namespace cli
