#include "output_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ray_scale.h"

namespace {

// A Center-mode ray is centred on its pixel, so it reaches half its length
// on either side.
constexpr double kCenterModeHalving = 0.5;
// Rays as long as their pixel's offset to the Center (a reach of -1, or 1
// outward in Center mode) or longer would scale the edges without bound or
// turn them over; the divisor 1 + reach (1 - reach outward) stops at 0.01.
constexpr double kDivisorFloor = 0.01;
// Center mode's outward step moves an edge to at most five times its
// distance from the Center.
constexpr double kFactorCap = 4.0;
// Beyond 15000 pixels across, the output is cut to 15000 about the input's
// middle, so that a long ray or a far Center cannot ask the host for a vast
// world.
constexpr int64_t kSpanLimit = 15000;
constexpr int64_t kHalfSpan = kSpanLimit / 2;

// Truncation toward zero that saturates instead of wrapping: a far Center or a
// long ray may push an edge past the 32-bit range. A NaN gives 0.
A_long SaturateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<A_long>(value);
}

bool IsEmpty(const PF_LRect& r) { return r.left >= r.right || r.top >= r.bottom; }

A_long ScaleEdge(A_long edge, double center, double factor) {
  const double e = static_cast<double>(edge);
  return SaturateToInt32((e - center) * factor + e);
}

// Moves every edge to (1 + factor) times its distance from the Center.
PF_LRect ScaleAbout(const PF_LRect& r, double centerX, double centerY, double factor) {
  return {ScaleEdge(r.left, centerX, factor), ScaleEdge(r.top, centerY, factor),
          ScaleEdge(r.right, centerX, factor), ScaleEdge(r.bottom, centerY, factor)};
}

PF_LRect Union(const PF_LRect& r, const PF_LRect& n) {
  if (IsEmpty(r)) return n;
  if (IsEmpty(n)) return r;
  return {std::min(r.left, n.left), std::min(r.top, n.top), std::max(r.right, n.right),
          std::max(r.bottom, n.bottom)};
}

// Spans and midpoints are taken in 64 bits: edges near the ends of the 32-bit
// range would overflow there. The results stay within the 32-bit range.
void LimitSpan(A_long& low, A_long& high, A_long inputLow, A_long inputHigh) {
  if (static_cast<int64_t>(high) - low <= kSpanLimit) return;
  const int64_t middle = (static_cast<int64_t>(inputLow) + inputHigh) / 2;
  low = static_cast<A_long>(std::max<int64_t>(low, middle - kHalfSpan));
  high = static_cast<A_long>(std::min<int64_t>(high, middle + kHalfSpan));
}

}  // namespace

PF_LRect ExpandBounds(const PF_LRect& layerRect, const PF_LRect& inputRect, double centerX,
                      double centerY, double rayLength, BurstMode burst) {
  double reach = rayLength * kRayScalePerLength;
  if (burst == BurstMode::Center) reach = std::fabs(reach) * kCenterModeHalving;

  double inwardDivisor = reach + 1.0;
  if (!(inwardDivisor > kDivisorFloor)) inwardDivisor = kDivisorFloor;
  double inwardFactor = reach / inwardDivisor;
  if (!(inwardFactor < kFactorCap)) inwardFactor = kFactorCap;

  PF_LRect r = layerRect;
  r = Union(r, ScaleAbout(r, centerX, centerY, -inwardFactor));

  // Center-mode rays also reach outward from the Center.
  if (burst == BurstMode::Center) {
    double outwardDivisor = 1.0 - reach;
    if (!(outwardDivisor > kDivisorFloor)) outwardDivisor = kDivisorFloor;
    double outwardFactor = reach / outwardDivisor;
    if (!(outwardFactor < kFactorCap)) outwardFactor = kFactorCap;
    r = Union(r, ScaleAbout(r, centerX, centerY, outwardFactor));
  }

  LimitSpan(r.left, r.right, inputRect.left, inputRect.right);
  LimitSpan(r.top, r.bottom, inputRect.top, inputRect.bottom);
  return r;
}

PF_LRect ClampToBounds(const PF_LRect& request, const PF_LRect& bounds) {
  if (IsEmpty(bounds)) return bounds;
  return {std::clamp(request.left, bounds.left, bounds.right),
          std::clamp(request.top, bounds.top, bounds.bottom),
          std::clamp(request.right, bounds.left, bounds.right),
          std::clamp(request.bottom, bounds.top, bounds.bottom)};
}
