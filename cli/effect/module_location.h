// Where a plug-in finds the module it runs: the file SOLVANE_MODULE names
// when it is set; else the first of the folders the plug-in names relative
// to its own (beside it in the build tree, or where `cmake --install` puts
// the module, so that an install works under any prefix) that holds it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace cli {

// The module's path; a module error naming every place looked at when none
// holds it.
std::string FindModule(std::span<const std::string_view> fromPlugin);

}  // namespace cli
