// ExpandBounds and ClampToBounds with arbitrary rectangles, Centers, Ray
// Lengths and Burst values; the results must keep their promises: a span of
// at most 15000 each way, and a clamped request inside its bounds.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "output_bounds.h"

namespace {

// Traps instead of using assert, so a broken promise ends the process even in a build with NDEBUG.
void Require(bool holds) {
  if (!holds) __builtin_trap();
}

// Half the edges stay within 2000 of zero, where rectangles often overlap; the rest span the whole
// A_long range to reach overflow.
A_long AnyEdge(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.ConsumeIntegralInRange<A_long>(-2000, 2000);
  return in.ConsumeIntegral<A_long>();
}

// Edges are not sorted, so inverted and empty rectangles occur too. The braces fix the order in
// which the bytes are consumed.
PF_LRect AnyRect(FuzzedDataProvider& in) {
  return {AnyEdge(in), AnyEdge(in), AnyEdge(in), AnyEdge(in)};
}

double AnyDouble(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      return std::bit_cast<double>(in.ConsumeIntegral<uint64_t>());
    case 1:
      return static_cast<double>(in.ConsumeIntegralInRange<int32_t>(-8000, 8000)) / 4.0;
    default:
      // Reads the integer as 16.16 fixed point: 98304 gives 1.5.
      return static_cast<double>(in.ConsumeIntegral<PF_Fixed>()) / 65536.0;
  }
}

bool IsEmpty(const PF_LRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// Widens before subtracting: 2147483647 - (-2147483648) is 4294967295, which 32 bits cannot hold.
int64_t Span(A_long low, A_long high) { return static_cast<int64_t>(high) - low; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const PF_LRect layer = AnyRect(in);
  const PF_LRect input = in.ConsumeBool() ? layer : AnyRect(in);
  const double centerX = AnyDouble(in), centerY = AnyDouble(in), rayLength = AnyDouble(in);
  const auto burst = static_cast<BurstMode>(
      in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 4) : in.ConsumeIntegral<int32_t>());

  const PF_LRect bounds = ExpandBounds(layer, input, centerX, centerY, rayLength, burst);
  // An inverted result has a negative span and passes; only the upper limit is checked here.
  Require(Span(bounds.left, bounds.right) <= 15000);
  Require(Span(bounds.top, bounds.bottom) <= 15000);

  const PF_LRect request = in.ConsumeBool() ? AnyRect(in) : layer;
  for (const PF_LRect& against : {bounds, AnyRect(in)}) {
    const PF_LRect result = ClampToBounds(request, against);
    // No edge can lie inside an empty rectangle, so the result must then equal the bounds exactly,
    // inverted edges included.
    if (IsEmpty(against)) {
      Require(result.left == against.left && result.top == against.top &&
              result.right == against.right && result.bottom == against.bottom);
      continue;
    }
    // Right and bottom count as inside: with bounds 0 to 100, an edge at 100 passes and 101 traps.
    for (const A_long x : {result.left, result.right}) {
      Require(x >= against.left && x <= against.right);
    }
    for (const A_long y : {result.top, result.bottom}) {
      Require(y >= against.top && y <= against.bottom);
    }
  }
  return 0;
}
