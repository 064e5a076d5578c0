// What every subcommand of `solvane` does alike: finding --help and --module
// on its command line, printing to standard output, and a help whose control
// options come from the module.
#pragma once

#include <span>
#include <string>

#include "control.h"

namespace cli {

bool WantsHelp(std::span<const std::string> args);
// The module installed with the running command.
std::string DefaultModulePath();
// --module, else the module installed with the command.
std::string ModulePath(std::span<const std::string> args);
// Returns 0; a file error when the text cannot be written (a full disk, a
// closed pipe or standard output closed when the command started).
int Print(const std::string& text);

// A help built from the module's controls; when the module cannot be loaded,
// the help without them, saying why.
using ControlHelp = std::string (*)(std::span<const Control> controls,
                                    const std::string& moduleProblem);
std::string HelpWithControls(std::span<const std::string> args, ControlHelp help);

}  // namespace cli
