// Keyframe interpolation, the one rule for values that vary over time: a
// value holds before the first keyframe and after the last; between two it
// runs linearly from one to the next, or the earlier one holds for values
// that do not interpolate. Times may be in any unit (seconds, frames).
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>

namespace sim {

// Where a time falls among keyframes sorted by time.
struct KeyframePlace {
  std::size_t held;                 // the last keyframe at or before the time, else the first
  std::optional<std::size_t> next;  // the one after it, when the time lies between two
  double fraction = 0.0;            // how far from `held` toward `next`
};

// `keys` is not empty and sorted by `timeOf`.
template <typename Key, typename TimeOf>
KeyframePlace PlaceAmong(std::span<const Key> keys, double time, TimeOf timeOf) {
  const auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                      [&](double t, const Key& key) { return t < timeOf(key); });
  if (after == keys.begin()) return {0, std::nullopt};
  const auto held = static_cast<std::size_t>(after - keys.begin()) - 1;
  if (after == keys.end()) return {held, std::nullopt};
  const double from = timeOf(keys[held]);
  return {held, held + 1, (time - from) / (timeOf(*after) - from)};
}

inline double Interpolate(double from, double to, double fraction) {
  return from + (to - from) * fraction;
}

}  // namespace sim
