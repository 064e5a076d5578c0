/*
 * Judges whether a PNG's text or Exif data could change the header, leaning towards caution. Text
 * is lowered and searched for field names, without parsing it. Exif data is first scanned for the
 * tag's bytes, and only a single find leads on to a bounds-checked walk through the first
 * directory.
 */
#include "formats/png_metadata.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>

namespace cli {
namespace {

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  // std::tolower is undefined for negative values, which a plain char may hold.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// Attribute lookups in OpenImageIO ignore case, so any spelling counts.
bool NamesHeaderField(const std::string& lowered) {
  constexpr std::array<std::string_view, 3> kFields{"orientation", "pixelaspectratio",
                                                    "subimagename"};
  return std::any_of(kFields.begin(), kFields.end(), [&](std::string_view field) {
    return lowered.find(field) != std::string::npos;
  });
}

constexpr std::uint16_t kOrientationTag = 274;
constexpr std::uint16_t kShort = 3;

}  // namespace

bool TextSetsHeader(std::string_view key, std::string_view text) {
  const std::string lowered = Lowered(key);
  // rfind from position 0 tests the prefix only. A raw profile counts whatever its text, which is
  // not decoded here.
  if (NamesHeaderField(lowered) || lowered.rfind("raw profile type", 0) == 0) return true;
  return lowered == "xml:com.adobe.xmp" && NamesHeaderField(Lowered(text));
}

std::optional<int> ExifOrientation(const unsigned char* data, std::size_t size) {
  const bool little = size >= 2 && data[0] == 'I' && data[1] == 'I';
  const auto U16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(little ? data[at] | data[at + 1] << 8
                                             : data[at] << 8 | data[at + 1]);
  };
  const auto U32 = [&](std::size_t at) {
    return little ? std::uint32_t{U16(at)} | std::uint32_t{U16(at + 2)} << 16
                  : std::uint32_t{U16(at)} << 16 | std::uint32_t{U16(at + 2)};
  };
  // Every place the tag's two bytes could stand, in either byte order.
  std::size_t tagAt = 0;
  int tags = 0;
  for (std::size_t at = 0; at + 1 < size; ++at) {
    if ((data[at] == 0x01 && data[at + 1] == 0x12) || (data[at] == 0x12 && data[at + 1] == 0x01)) {
      tagAt = at;
      ++tags;
    }
  }
  // Comes before the checks of the byte order mark and size, so empty or malformed data without
  // the tag also gives 1.
  if (tags == 0) return 1;
  if (tags > 1 || size < 8 || !(little || (data[0] == 'M' && data[1] == 'M')) || U16(2) != 42) {
    return std::nullopt;
  }
  const std::uint32_t directory = U32(4);
  if (directory < 8 || directory > size - 2) return std::nullopt;
  const std::size_t entries = U16(directory);
  // Keeps every 12-byte entry read below inside the data: with 26 bytes and the directory at 8,
  // (26 - 8 - 2) / 12 allows one entry.
  if (entries > (size - directory - 2) / 12) return std::nullopt;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t entry = directory + 2 + 12 * i;
    const std::uint16_t tag = U16(entry);
    // Tags come in ascending order, so no directory the reader follows
    // comes before this one.
    if (tag > kOrientationTag) return std::nullopt;
    if (tag == kOrientationTag) {
      if (entry != tagAt || U16(entry + 2) != kShort || U32(entry + 4) != 1) return std::nullopt;
      // A single SHORT sits in the first two bytes of the entry's value field, at offset 8, in
      // either byte order.
      return U16(entry + 8);
    }
  }
  return std::nullopt;
}

}  // namespace cli
