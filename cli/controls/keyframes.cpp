/*
 * Reads option texts written VALUE or VALUE@FRAME and, for a plain number, gives its value at any
 * frame. Parse splits, checks and sorts the keys once, and At then interpolates between the two
 * keys around a frame.
 */
#include "keyframes.h"

#include "keyframe_interpolation.h"
#include "numbers.h"
#include "quoted_text.h"

namespace cli {

KeyframeText SplitKeyframe(std::string_view text, std::string_view what) {
  // Split at the last '@': "10,20@5" gives the value "10,20" and frame 5.
  const std::size_t at = text.rfind('@');
  if (at == std::string_view::npos) return {text, std::nullopt};
  const std::string_view frame = text.substr(at + 1);
  if (frame.empty()) {
    throw UsageError(std::string(what) + ": keyframe " + Quoted(text) + " has no frame after '@'");
  }
  return {text.substr(0, at), ParseInteger(frame, std::string(what) + " keyframe frame")};
}

KeyframedNumber KeyframedNumber::Parse(std::span<const std::string> texts, const std::string& flag,
                                       double low, double high, double fallback) {
  KeyframedNumber number(fallback);
  if (texts.empty()) return number;
  // Drops the fallback so that it does not count as a key. Each text adds one, so At finds at
  // least one key.
  number.keys_.clear();
  for (const std::string& text : texts) {
    const KeyframeText key = SplitKeyframe(text, flag);
    const double value = ParseNumber(key.value, flag);
    // Both bounds are allowed; the negated form also refuses NaN, which fails every comparison.
    if (!(value >= low && value <= high)) {
      throw UsageError(flag + ": " + Shown(key.value) + " is outside " + FormatNumber(low, 0) +
                       " to " + FormatNumber(high, 0));
    }
    number.keys_.push_back({key.frame, value});
  }
  SortKeys(number.keys_, flag);
  return number;
}

double KeyframedNumber::At(std::int32_t frame) const {
  const sim::KeyframePlace place =
      sim::PlaceAmong(std::span<const Key>(keys_), static_cast<double>(frame),
                      [](const Key& key) { return static_cast<double>(key.frame.value_or(0)); });
  const double held = keys_[place.held].value;
  if (!place.next) return held;
  return sim::Interpolate(held, keys_[*place.next].value, place.fraction);
}

}  // namespace cli
