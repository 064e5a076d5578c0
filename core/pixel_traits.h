// What differs between the three pixel depths, so that the ray renderer's
// loops are written once: the channel type and its maximum, the Halo Alpha
// fold, the type in which exact alpha terms are formed, how a single-precision
// result is stored in a channel and how a channel is brightened.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "AE_Effect.h"

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "IEEE single and double precision are assumed throughout");

template <typename Pixel>
struct PixelTraits;

// Truncation toward zero into an integer channel: 0 for a NaN, saturated to
// the channel type's range otherwise.
template <typename Channel, typename Real>
constexpr Channel TruncToChannel(Real value) {
  constexpr Real kLimit = static_cast<Real>(std::numeric_limits<Channel>::max()) + 1;
  if (!(value > 0)) return 0;
  if (value >= kLimit) return std::numeric_limits<Channel>::max();
  return static_cast<Channel>(value);
}

// 8 and 16 bits: alpha terms and their products with channels or weights are
// exact 64-bit integers, converted to single precision only when summed.
template <typename PixelType, typename ChannelType, int32_t Maximum>
struct IntegerPixelTraits {
  using Pixel = PixelType;
  using Channel = ChannelType;
  using Term = int64_t;
  static constexpr int32_t kMax = Maximum;

  // Signed, so that a 16-bit channel above 32768 folds to a negative value
  // rather than wrapping around.
  static constexpr int32_t HaloFold(Channel a) {
    return a <= kMax / 2 ? static_cast<int32_t>(a) : kMax - static_cast<int32_t>(a);
  }
  static constexpr Channel Store(float value) { return TruncToChannel<Channel>(value); }
  static constexpr Channel Boost(Channel c, double factor) {
    const double v = c * factor;
    if (!(v > 0.0)) return 0;
    if (v >= kMax) return static_cast<Channel>(kMax);
    return static_cast<Channel>(v);
  }
};

template <>
struct PixelTraits<PF_Pixel> : IntegerPixelTraits<PF_Pixel, A_u_char, 255> {};

template <>
struct PixelTraits<PF_Pixel16> : IntegerPixelTraits<PF_Pixel16, A_u_short, 32768> {};

// Float: every term is a single-precision value, results are never clamped.
template <>
struct PixelTraits<PF_PixelFloat> {
  using Pixel = PF_PixelFloat;
  using Channel = PF_FpShort;
  using Term = float;
  static constexpr float kMax = 1.0f;

  // A NaN is kept as it is.
  static constexpr float HaloFold(float a) { return a > 0.5f ? 1.0f - a : a; }
  static constexpr float Store(float value) { return value; }
  static constexpr float Boost(float c, double factor) {
    return static_cast<float>(static_cast<double>(c) * factor);
  }
};
