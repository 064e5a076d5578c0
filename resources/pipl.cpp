#include "pipl.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "effect_identity.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A four-character code as the host's tools store it: one 32-bit number whose
// first character is the most significant byte.
constexpr uint32_t FourCharCode(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

void AppendU16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendU32(Bytes& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PadToFour(Bytes& data) {
  while (data.size() % 4 != 0) data.push_back(0);
}

Bytes FourCharData(const char (&code)[5]) {
  Bytes data;
  AppendU32(data, FourCharCode(code));
  return data;
}

// One length byte and the characters, without a terminating NUL.
template <std::size_t N>
Bytes PascalString(const char (&text)[N]) {
  static_assert(N - 1 <= 255, "a Pascal string holds at most 255 characters");
  const std::string_view chars(text, N - 1);
  Bytes data(1 + chars.size());
  data[0] = static_cast<uint8_t>(chars.size());
  std::copy(chars.begin(), chars.end(), data.begin() + 1);
  return data;
}

Bytes CString(std::string_view text) {
  Bytes data(text.begin(), text.end());
  data.push_back(0);
  return data;
}

Bytes VersionPair(int major, int minor) {
  Bytes data;
  AppendU16(data, static_cast<uint16_t>(major));
  AppendU16(data, static_cast<uint16_t>(minor));
  return data;
}

Bytes Number32(uint32_t value) {
  Bytes data;
  AppendU32(data, value);
  return data;
}

Bytes Number16(uint16_t value) {
  Bytes data;
  AppendU16(data, value);
  return data;
}

struct Property {
  uint32_t key;
  Bytes data;
  // The vendor's resource tool records the unpadded length of a 16-bit number
  // and the padded length of everything else; hosts expect what it writes.
  bool unpaddedLength = false;
};

// Vendor, key, id 0, the recorded length, then the data zero-padded to four
// bytes; the next property starts after the padding in either case.
void AppendProperty(Bytes& out, const Property& property) {
  Bytes data = property.data;
  const auto unpadded = static_cast<uint32_t>(data.size());
  PadToFour(data);
  AppendU32(out, FourCharCode("8BIM"));
  AppendU32(out, property.key);
  AppendU32(out, 0);
  AppendU32(out, property.unpaddedLength ? unpadded : static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

std::vector<uint8_t> PiplBytes() {
  namespace id = effect_identity;
  const Property properties[] = {
      {FourCharCode("kind"), FourCharData("eFKT")},
      {FourCharCode("name"), PascalString(id::kName)},
      {FourCharCode("catg"), PascalString(id::kCategory)},
      {FourCharCode("8664"), CString(id::kEntryPoint)},
      {FourCharCode("ePVR"), VersionPair(id::kPiplVersionMajor, id::kPiplVersionMinor)},
      {FourCharCode("eSVR"), VersionPair(id::kSpecVersionMajor, id::kSpecVersionMinor)},
      {FourCharCode("eVER"), Number32(id::kVersion)},
      {FourCharCode("eINF"), Number16(0), true},
      {FourCharCode("eGLO"), Number32(static_cast<uint32_t>(id::kOutFlags))},
      {FourCharCode("eGL2"), Number32(static_cast<uint32_t>(id::kOutFlags2))},
      {FourCharCode("eMNA"), PascalString(id::kMatchName)},
      {FourCharCode("aeFL"), Number32(0)},
  };

  Bytes out;
  AppendU16(out, 1);  // only the Windows form starts with this word
  AppendU32(out, 0);  // list version
  AppendU32(out, static_cast<uint32_t>(std::size(properties)));
  for (const Property& property : properties) AppendProperty(out, property);
  return out;
}
