// The keyframe syntax of time-varying options: VALUE@FRAME.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_error.h"

namespace cli {

struct KeyframeText {
  std::string_view value;
  std::optional<std::int32_t> frame;  // empty for a value without @FRAME
};

// Splits at the last '@'; `what` names the option in the error for a
// malformed frame number.
KeyframeText SplitKeyframe(std::string_view text, std::string_view what);

// An option's keys as given, sorted by frame: one constant, or keyframes
// only, no frame twice. Key has `std::optional<std::int32_t> frame`. A usage
// error naming `flag` otherwise.
template <typename Key>
void SortKeys(std::vector<Key>& keys, const std::string& flag) {
  const bool keyframed = keys.front().frame.has_value();
  for (const Key& key : keys) {
    if (key.frame.has_value() != keyframed || (!keyframed && keys.size() > 1)) {
      throw UsageError(flag + ": give one value, or keyframes VALUE@FRAME only");
    }
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Key& a, const Key& b) { return *a.frame < *b.frame; });
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (*keys[i].frame == *keys[i - 1].frame) {
      throw UsageError(flag + ": frame " + std::to_string(*keys[i].frame) + " is keyed twice");
    }
  }
}

// A number of the front ends' own that may vary over time, such as the
// threshold: one value, or keyframes interpolated as the effect's controls
// are (sim/keyframe_interpolation.h).
class KeyframedNumber {
 public:
  struct Key {
    std::optional<std::int32_t> frame;  // empty: the value holds at every frame
    double value;
  };

  KeyframedNumber() : KeyframedNumber(0.0) {}
  explicit KeyframedNumber(double constant) : keys_{{std::nullopt, constant}} {}
  // An option's texts, each VALUE or VALUE@FRAME; usage errors naming
  // `flag` for a value that is no number or lies outside low to high, and
  // as SortKeys gives them. No texts: `fallback` at every frame.
  static KeyframedNumber Parse(std::span<const std::string> texts, const std::string& flag,
                               double low, double high, double fallback);

  double At(std::int32_t frame) const;
  bool Keyframed() const { return keys_.front().frame.has_value(); }
  const std::vector<Key>& Keys() const { return keys_; }

 private:
  std::vector<Key> keys_;  // not empty
};

}  // namespace cli
