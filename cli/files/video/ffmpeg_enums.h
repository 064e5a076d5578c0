// FFmpeg's enumeration fields as the numbers they hold. Demuxers copy some
// of them from the file as they stand (a colour space of 200 in mkv or mov),
// and loading a value outside an enumeration as that enumeration is
// undefined: such a field is read as its bytes and checked before use.
#pragma once

#include <cstring>
#include <type_traits>

namespace cli::ffmpeg {

template <typename Enum>
int ValueOf(const Enum& field) {
  static_assert(std::is_enum_v<Enum> && sizeof(Enum) == sizeof(int));
  int value = 0;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

// The field's value when it lies in [0, count), else `otherwise`.
template <typename Enum>
int ValueIn(const Enum& field, int count, int otherwise) {
  const int value = ValueOf(field);
  return value >= 0 && value < count ? value : otherwise;
}

}  // namespace cli::ffmpeg
