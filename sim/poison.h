// What our host writes into every record field an effect has no business
// reading: a recognisable byte pattern, so that a module reading a wrong field
// (or a field at a wrong place) gets an absurd number or a pointer that faults
// instead of a plausible value.
#pragma once

#include <cstring>
#include <type_traits>

namespace sim {

inline constexpr unsigned char kPoisonByte = 0xA5;

template <typename Field>
void Poison(Field& field) {
  static_assert(std::is_trivially_copyable_v<Field>);
  std::memset(static_cast<void*>(&field), kPoisonByte, sizeof field);
}

template <typename Field>
bool IsPoisoned(const Field& field) {
  static_assert(std::is_trivially_copyable_v<Field>);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&field);
  for (std::size_t i = 0; i < sizeof field; ++i) {
    if (bytes[i] != kPoisonByte) return false;
  }
  return true;
}

}  // namespace sim
