// Where the plug-in finds the module it runs: the file SOLVANE_MODULE names
// when it is set; else the module beside the plug-in (the build tree, or
// both copied into one folder); else where `cmake --install` puts it, in the
// command's private folder under the same prefix (lib/frei0r-1/../solvane/).
#pragma once

#include <string>

namespace cli::frei0r {

// The module's path; a module error naming every place looked at when none
// holds it.
std::string FindModule();

}  // namespace cli::frei0r
