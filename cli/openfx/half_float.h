// IEEE half floats (binary16), as hosts hand over 16-bit float images: every
// half is a float exactly; a float becomes the nearest half, ties to even,
// beyond the largest half infinity, a NaN a NaN. Written out because not
// every compiler of ours has a half type.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace cli::openfx {

inline float HalfToFloat(std::uint16_t half) {
  const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
  const std::uint32_t exponent = (half >> 10) & 0x1Fu;
  const std::uint32_t mantissa = half & 0x3FFu;
  if (exponent == 0x1Fu) return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
  if (exponent != 0)
    return std::bit_cast<float>(sign | ((exponent + 112u) << 23) | (mantissa << 13));
  // Zero and the subnormals, mantissa x 2^-24, are floats exactly.
  const float magnitude = static_cast<float>(mantissa) * 0x1p-24f;
  return std::bit_cast<float>(sign | std::bit_cast<std::uint32_t>(magnitude));
}

inline std::uint16_t FloatToHalf(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
  const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
  if (magnitude > 0x7F800000u) return sign | 0x7E00u;   // NaN
  if (magnitude >= 0x477FF000u) return sign | 0x7C00u;  // 65520 and up round to infinity
  if (magnitude < 0x38800000u) {
    // Below the smallest normal half: a whole number of 2^-24, at most 1024
    // (the smallest normal), rounded to the nearest even by the default mode.
    const float steps = std::bit_cast<float>(magnitude) * 0x1p24f;
    return sign | static_cast<std::uint16_t>(std::nearbyint(steps));
  }
  auto half = static_cast<std::uint16_t>((magnitude >> 13) - (112u << 10));
  const std::uint32_t rest = magnitude & 0x1FFFu;
  // A carry into the exponent gives the next binade, as it should.
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;
  return sign | half;
}

}  // namespace cli::openfx
