// The keyframe syntax of time-varying options: VALUE@FRAME.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cli {

struct KeyframeText {
  std::string_view value;
  std::optional<std::int32_t> frame;  // empty for a value without @FRAME
};

// Splits at the last '@'; `what` names the option in the error for a
// malformed frame number.
KeyframeText SplitKeyframe(std::string_view text, std::string_view what);

}  // namespace cli
