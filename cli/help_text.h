// What `solvane --help` and `solvane COMMAND --help` print.
#pragma once

#include <span>
#include <string>

#include "effect_controls.h"

namespace cli {

std::string MainHelp();
// The effect's options come from the module's controls; without a module
// (`controls` empty and `moduleProblem` set) the help says why they are
// missing.
std::string RenderHelp(std::span<const Control> controls, const std::string& moduleProblem);
std::string ParamsHelp();
std::string AboutHelp();

// One line per control option, as the render help lists them.
std::string ControlOptionsHelp(std::span<const Control> controls);
// The same, or why they are missing when there is no module (`controls`
// empty and `moduleProblem` set).
std::string ControlOptionsHelp(std::span<const Control> controls, const std::string& moduleProblem);

// A control's value as the effect controls show it: "100.0", "Fade",
// "255,230,64", "off", "50%, 50% of the layer".
std::string DefaultText(const Control& control);

}  // namespace cli
