// How a control's label becomes its option's name.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// "Ray Length" -> "ray-length": lower case, other characters runs of '-'.
std::string OptionNameOf(std::string_view label);

}  // namespace cli
