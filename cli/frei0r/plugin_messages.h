// What the plug-in says to the user: one line on standard error, which
// belongs to the host, so nothing else is done with it.
#pragma once

#include <string_view>

namespace cli::frei0r {

// "solvane (frei0r): TEXT" and a newline; safe from any thread.
void SayToHost(std::string_view text);

}  // namespace cli::frei0r
