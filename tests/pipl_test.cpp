/*
 * Decodes the effect's property list with an independent reader and compares it with a table of
 * twelve expected properties. Parse walks the bytes through Reader into a PropertyList, and Decode
 * turns each property's data into text for comparison. The same check runs on the bytes from
 * PiplBytes and on the built file, which must also be equal to each other. A last test pins raw
 * bytes, so an error shared by the writer and this reader's view of the layout would still show.
 */
#include "pipl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A reader of the property-list layout, written from the layout alone.
class Reader {
 public:
  // Keeps a reference, not a copy, so the vector must outlive the reader.
  explicit Reader(const Bytes& bytes) : bytes_(bytes) {}

  size_t Remaining() const { return bytes_.size() - offset_; }
  uint16_t U16() {
    const uint8_t* p = Take(2);
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  uint32_t U32() {
    const uint8_t* p = Take(4);
    // Each byte is widened to unsigned first: shifting a byte of 0x80 or more left by 24 as a
    // signed int would reach the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  // A code stored as a little-endian number reads back to front in memory.
  std::string Code() {
    // The bytes 4D 49 42 38 are "MIB8" in memory and come back as "8BIM".
    const uint8_t* p = Take(4);
    return {static_cast<char>(p[3]), static_cast<char>(p[2]), static_cast<char>(p[1]),
            static_cast<char>(p[0])};
  }
  Bytes Block(size_t size) {
    const uint8_t* p = Take(size);
    return Bytes(p, p + size);
  }

 private:
  const uint8_t* Take(size_t size) {
    // Comparing with what remains, instead of adding size to the offset, cannot overflow even for
    // a huge recorded length. Each read passes through here, so truncated input throws instead of
    // reading past the end.
    if (size > Remaining()) throw std::out_of_range("property list ends early");
    const uint8_t* p = bytes_.data() + offset_;
    offset_ += size;
    return p;
  }

  const Bytes& bytes_;
  size_t offset_ = 0;
};

struct Property {
  std::string vendor;
  std::string key;
  uint32_t id;
  Bytes data;
  Bytes padding;  // beyond the recorded length
};

struct PropertyList {
  uint16_t leadingWord;
  uint32_t version;
  std::vector<Property> properties;
};

// Rounds up to a multiple of four: 0 stays 0, 2 becomes 4 and 12 stays 12.
size_t PaddedToFour(size_t size) { return (size + 3) / 4 * 4; }

// The reads must follow the layout order, since each one moves the offset: a header of 2 + 4 + 4
// bytes, then for each property 16 bytes of codes, id and length before its data. A count that is
// too large ends in an exception from Take.
PropertyList Parse(const Bytes& bytes) {
  Reader reader(bytes);
  PropertyList list;
  list.leadingWord = reader.U16();
  list.version = reader.U32();
  const uint32_t count = reader.U32();
  for (uint32_t i = 0; i < count; ++i) {
    Property property;
    property.vendor = reader.Code();
    property.key = reader.Code();
    property.id = reader.U32();
    const uint32_t length = reader.U32();
    property.data = reader.Block(length);
    // Data is padded to four bytes whether or not its length counts the padding.
    property.padding = reader.Block(PaddedToFour(length) - length);
    list.properties.push_back(property);
  }
  // Leftover bytes mean that the count or a length is wrong, even if all the properties read so
  // far looked right.
  if (reader.Remaining() != 0) throw std::runtime_error("bytes after the last property");
  return list;
}

// A start at or past the end gives true, so empty padding passes.
bool ZerosFrom(const Bytes& data, size_t start) {
  for (size_t i = start; i < data.size(); ++i) {
    if (data[i] != 0) return false;
  }
  return true;
}

// Each decoder renders the data as text, or "bad ..." when its layout is wrong.
enum class Data { FourChar, Pascal, CText, Pair, Number32, Number16 };

std::string Decode(Data type, const Bytes& data) {
  Reader reader(data);
  switch (type) {
    case Data::FourChar:
      if (data.size() != 4) return "bad length";
      return reader.Code();
    case Data::Pascal: {
      if (data.empty()) return "bad length";
      const size_t size = data[0];
      // The recorded length must cover the length byte, the text and the zero padding. An
      // 11-character name needs 1 + 11 = 12 bytes and no padding. Checking the size first also
      // keeps the string below inside the data when the length byte is too large.
      if (data.size() != PaddedToFour(1 + size) || !ZerosFrom(data, 1 + size)) return "bad padding";
      return std::string(data.begin() + 1, data.begin() + 1 + static_cast<ptrdiff_t>(size));
    }
    case Data::CText: {
      size_t size = 0;
      while (size < data.size() && data[size] != 0) ++size;
      // At least one terminator is required, and zeros must fill the rest: the 9 characters of
      // "MainEntry" plus one make 10, padded to 12.
      if (size == data.size() || data.size() != PaddedToFour(size + 1) || !ZerosFrom(data, size))
        return "bad padding";
      return std::string(data.begin(), data.begin() + static_cast<ptrdiff_t>(size));
    }
    case Data::Pair: {
      if (data.size() != 4) return "bad length";
      // Read into separate variables because the order in which the operands of one expression are
      // evaluated is not fixed, and the major number comes first.
      const uint16_t major = reader.U16();
      const uint16_t minor = reader.U16();
      return std::to_string(major) + "." + std::to_string(minor);
    }
    case Data::Number32: {
      if (data.size() != 4) return "bad length";
      char text[16];
      std::snprintf(text, sizeof text, "0x%08X", reader.U32());
      return text;
    }
    case Data::Number16: {
      if (data.size() != 2) return "bad length";
      return std::to_string(reader.U16());
    }
  }
  return "bad type";
}

struct ExpectedProperty {
  const char* key;
  Data type;
  const char* value;
};

// Order matters, since properties are matched by position. The values are the text Decode
// produces, so hexadecimal numbers need eight uppercase digits.
const ExpectedProperty kExpected[] = {
    {"kind", Data::FourChar, "eFKT"},
    {"name", Data::Pascal, "Solvane 2.5"},
    {"catg", Data::Pascal, "$$$/AE/Effect/Category/Generate=Generate"},
    {"8664", Data::CText, "MainEntry"},
    {"ePVR", Data::Pair, "2.0"},
    {"eSVR", Data::Pair, "13.0"},
    {"eVER", Data::Number32, "0x001A0600"},
    {"eINF", Data::Number16, "0"},
    {"eGLO", Data::Number32, "0x06000000"},
    {"eGL2", Data::Number32, "0x08001440"},
    {"eMNA", Data::Pascal, "Solvane 2.5"},
    {"aeFL", Data::Number32, "0x00000000"},
};

Bytes ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(std::string("cannot open ") + path);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void ExpectDescriptor(const Bytes& bytes) {
  const PropertyList list = Parse(bytes);
  EXPECT_EQ(list.leadingWord, 1);
  EXPECT_EQ(list.version, 0u);
  // Stops on a wrong count, because the loop indexes the parsed list by the size of the table.
  ASSERT_EQ(list.properties.size(), std::size(kExpected));
  for (size_t i = 0; i < std::size(kExpected); ++i) {
    const Property& property = list.properties[i];
    const ExpectedProperty& expected = kExpected[i];
    SCOPED_TRACE(expected.key);
    EXPECT_EQ(property.vendor, "8BIM");
    EXPECT_EQ(property.key, expected.key);
    EXPECT_EQ(property.id, 0u);
    EXPECT_EQ(Decode(expected.type, property.data), expected.value);
    EXPECT_TRUE(ZerosFrom(property.padding, 0));
  }
}

TEST(Descriptor, LibraryBytesDecodeToTheTwelveProperties) { ExpectDescriptor(PiplBytes()); }

TEST(Descriptor, BuiltFileDecodesToTheTwelveProperties) {
  ExpectDescriptor(ReadFile(SOLVANE_PIPL_FILE));
}

TEST(Descriptor, BuiltFileHoldsTheLibraryBytes) {
  EXPECT_EQ(ReadFile(SOLVANE_PIPL_FILE), PiplBytes());
}

// Compares fixed offsets: the header takes 10 bytes, the first property 16 + 4 = 20 and the second
// 16 + 12 = 28, so they end at 10, 30 and 58.
TEST(Descriptor, PropertiesAsPublishedBytes) {
  const Bytes kind = {0x4D, 0x49, 0x42, 0x38, 0x64, 0x6E, 0x69, 0x6B, 0x00, 0x00,
                      0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x54, 0x4B, 0x46, 0x65};
  const Bytes name = {0x4D, 0x49, 0x42, 0x38, 0x65, 0x6D, 0x61, 0x6E, 0x00, 0x00,
                      0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x0B, 0x53, 0x6F, 0x6C,
                      0x76, 0x61, 0x6E, 0x65, 0x20, 0x32, 0x2E, 0x35};
  const Bytes header = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00};
  // The 16-bit number records length 2 and still takes four bytes.
  const Bytes info = {0x4D, 0x49, 0x42, 0x38, 0x46, 0x4E, 0x49, 0x65, 0x00, 0x00,
                      0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const Bytes bytes = PiplBytes();
  ASSERT_GE(bytes.size(), header.size() + kind.size() + name.size());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 10), header);
  EXPECT_EQ(Bytes(bytes.begin() + 10, bytes.begin() + 30), kind);
  EXPECT_EQ(Bytes(bytes.begin() + 30, bytes.begin() + 58), name);
  // Searches for the vendor and key codes only, so the property is found even if its length or
  // data is wrong, and the comparison below then shows the difference.
  const auto infoAt = std::search(bytes.begin(), bytes.end(), info.begin(), info.begin() + 8);
  ASSERT_NE(infoAt, bytes.end());
  EXPECT_EQ(Bytes(infoAt, infoAt + 20), info);
  // Header 10, eight properties of 20 bytes, three of 28 and the category of 16 + 44 = 60: 10 +
  // 160 + 84 + 60 = 314.
  EXPECT_EQ(bytes.size(), 314u);
}

}  // namespace
