/*
 * Separates an option's text into its value and an optional frame number, so that "3.5@12" gives
 * the value "3.5" at frame 12.
 */
#include "keyframes.h"

#include <string>

#include "command_error.h"
#include "numbers.h"
#include "quoted_text.h"

namespace cli {

KeyframeText SplitKeyframe(std::string_view text, std::string_view what) {
  const std::size_t at = text.rfind('@');
  if (at == std::string_view::npos) return {text, std::nullopt};
  const std::string_view frame = text.substr(at + 1);
  if (frame.empty()) {
    throw UsageError(std::string(what) + ": keyframe " + Quoted(text) + " has no frame after '@'");
  }
  // The value is a view into `text`, so the caller's string must outlive the result.
  return {text.substr(0, at), ParseInteger(frame, std::string(what) + " keyframe frame")};
}

}  // namespace cli
