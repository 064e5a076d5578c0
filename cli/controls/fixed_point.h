// The host's 16.16 fixed-point numbers, to and from the command's doubles.
#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "AE_Effect.h"
#include "numbers.h"

namespace cli {

inline double FromFixed(PF_Fixed value) { return static_cast<double>(value) / 65536.0; }

// Nearest 16.16 value, halves away from zero; empty when out of range.
inline std::optional<PF_Fixed> NearestFixed(double value) {
  const double scaled = std::round(value * 65536.0);
  if (!(scaled >= std::numeric_limits<PF_Fixed>::min() &&
        scaled <= std::numeric_limits<PF_Fixed>::max())) {
    return std::nullopt;
  }
  return static_cast<PF_Fixed>(scaled);
}

// The numbers a 16.16 value holds, as messages give them.
inline std::string FixedRangeText() {
  return FormatNumber(-32768.0, 0) + " to " +
         FormatNumber(static_cast<double>(std::numeric_limits<PF_Fixed>::max()) / 65536.0, 5);
}

}  // namespace cli
