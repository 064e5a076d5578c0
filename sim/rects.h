// Rectangles as the host has them: right and bottom lie outside.
#pragma once

#include <algorithm>

#include "AE_Effect.h"

namespace sim {

inline bool IsEmpty(const PF_LRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The part of `a` inside `b`; empty (by IsEmpty) when they do not overlap.
inline PF_LRect Intersection(const PF_LRect& a, const PF_LRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

}  // namespace sim
