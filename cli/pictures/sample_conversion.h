// Channel values between image files and the host's worlds. Files hold 8-bit
// (0 to 255), 16-bit (0 to 65535) or float samples; worlds hold 8-bit (0 to
// 255), the host's 16-bit (0 to 32768) or float channels. A value that keeps
// its depth keeps its bits; 16-bit values are scaled by 32768 / 65535 one way
// and 65535 / 32768 the other, rounded to the nearest integer, so that a host
// value written to a 16-bit file reads back unchanged.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace cli {

// A number in 0..1 on an integer scale 0..max: nearest, halves up; NaN and
// values below 0 give 0, values above 1 give max.
template <typename Int, typename Real>
Int Quantize(Real value, std::uint32_t max) {
  if (!(value > Real{0})) return 0;
  if (value >= Real{1}) return static_cast<Int>(max);
  return static_cast<Int>(std::floor(static_cast<double>(value) * max + 0.5));
}

// (value x to + from / 2) / from in integers: the nearest integer to
// value x to / from, halves up, saturated at `to`.
template <typename Int>
Int Rescale(std::uint32_t value, std::uint32_t from, std::uint32_t to) {
  const std::uint64_t scaled = (static_cast<std::uint64_t>(value) * to + from / 2) / from;
  return static_cast<Int>(scaled < to ? scaled : to);
}

// File sample -> world channel.
template <typename World, typename File>
World FileToWorld(File v) {
  if constexpr (std::is_same_v<File, std::uint8_t>) {
    if constexpr (std::is_same_v<World, std::uint8_t>) return v;
    if constexpr (std::is_same_v<World, std::uint16_t>) return Rescale<World>(v, 255, 32768);
    if constexpr (std::is_same_v<World, float>) return static_cast<float>(v) / 255.0f;
  } else if constexpr (std::is_same_v<File, std::uint16_t>) {
    if constexpr (std::is_same_v<World, std::uint8_t>) return Rescale<World>(v, 65535, 255);
    if constexpr (std::is_same_v<World, std::uint16_t>) return Rescale<World>(v, 65535, 32768);
    if constexpr (std::is_same_v<World, float>) return static_cast<float>(v) / 65535.0f;
  } else {
    static_assert(std::is_same_v<File, float>);
    if constexpr (std::is_same_v<World, std::uint8_t>) return Quantize<World>(v, 255);
    if constexpr (std::is_same_v<World, std::uint16_t>) return Quantize<World>(v, 32768);
    if constexpr (std::is_same_v<World, float>) return v;
  }
}

// World channel -> file sample.
template <typename File, typename World>
File WorldToFile(World v) {
  if constexpr (std::is_same_v<World, std::uint8_t>) {
    if constexpr (std::is_same_v<File, std::uint8_t>) return v;
    if constexpr (std::is_same_v<File, std::uint16_t>) return static_cast<File>(v * 257);
    if constexpr (std::is_same_v<File, float>) return static_cast<float>(v) / 255.0f;
  } else if constexpr (std::is_same_v<World, std::uint16_t>) {
    if constexpr (std::is_same_v<File, std::uint8_t>) return Rescale<File>(v, 32768, 255);
    if constexpr (std::is_same_v<File, std::uint16_t>) return Rescale<File>(v, 32768, 65535);
    if constexpr (std::is_same_v<File, float>) return static_cast<float>(v) / 32768.0f;
  } else {
    static_assert(std::is_same_v<World, float>);
    if constexpr (std::is_same_v<File, std::uint8_t>) return Quantize<File>(v, 255);
    if constexpr (std::is_same_v<File, std::uint16_t>) return Quantize<File>(v, 65535);
    if constexpr (std::is_same_v<File, float>) return v;
  }
}

// The opaque alpha of a world channel type.
template <typename World>
constexpr World OpaqueAlpha() {
  if constexpr (std::is_same_v<World, std::uint8_t>) return 255;
  if constexpr (std::is_same_v<World, std::uint16_t>) return 32768;
  if constexpr (std::is_same_v<World, float>) return 1.0f;
}

}  // namespace cli
