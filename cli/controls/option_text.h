// A host's values as the texts the command's options take, for the plug-ins
// that hand them on to the command's own parser, so that both check alike.
#pragma once

#include <charconv>
#include <cmath>
#include <string>

#include "command_error.h"
#include "control.h"

namespace cli {

// The shortest text that reads back as the same number, so that nothing is
// rounded before the command's parser rounds once.
template <typename Number>
std::string ExactText(Number value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : "nan";
}

// A colour channel from 0 to 1 as the command's 0 to 255, rounded to the
// nearest; a usage error naming the control outside 0 to 1, with the value as
// the host gave it.
template <typename Number>
std::string ChannelText(const Control& control, Number channel) {
  const double scaled = std::round(static_cast<double>(channel) * 255.0);
  if (!(scaled >= 0.0 && scaled <= 255.0)) {
    throw UsageError(control.label + ": channel " + ExactText(channel) + " is outside 0 to 1");
  }
  return std::to_string(static_cast<int>(scaled));
}

}  // namespace cli
