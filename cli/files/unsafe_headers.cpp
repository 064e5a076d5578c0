#include "unsafe_headers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace cli {
namespace {

constexpr std::uint32_t kExrMagic = 20000630;  // 76 2f 31 01, little-endian
constexpr std::uint32_t kMultipart = 0x1000;
constexpr std::uint32_t kPngMagic = 0x474e5089;  // 89 50 4e 47, little-endian
constexpr std::size_t kLongestName = 256;

bool ReadWord(std::ifstream& in, std::uint32_t& word) {
  unsigned char bytes[4];
  if (!in.read(reinterpret_cast<char*>(bytes), 4)) return false;
  word = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return true;
}

// A NUL-terminated name; false when none ends within the longest name.
bool ReadName(std::ifstream& in, std::string& name) {
  name.clear();
  for (char c; in.get(c);) {
    if (c == '\0') return true;
    if (name.size() == kLongestName) return false;
    name += c;
  }
  return false;
}

std::uint32_t BigEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

// A channel list: name, sample type (0 uint, 1 half, 2 float), linear flag,
// three reserved bytes and two sampling rates per channel, ended by an empty
// name.
bool HeaderCheck::KnownSampleTypes(std::ifstream& in, std::int64_t end) {
  std::string channel;
  while (static_cast<std::int64_t>(in.tellg()) < end && ReadName(in, channel) && !channel.empty()) {
    std::uint32_t type = 0;
    if (!ReadWord(in, type)) return true;
    if (type > 2) {
      return failure_.Fail("its channel '" + channel + "' has the unknown sample type " +
                           std::to_string(type));
    }
    in.seekg(12, std::ios::cur);
  }
  return true;
}

bool HeaderCheck::ExrSafe(std::ifstream& in, std::int64_t length) {
  std::uint32_t version = 0;
  if (!ReadWord(in, version)) return true;
  // Headers of attributes name, type, size and value, each list ended by an
  // empty name; parts' headers follow one another, ended by an empty one.
  const bool multipart = (version & kMultipart) != 0;
  std::string name, type;
  for (bool headerStart = true;;) {
    if (!ReadName(in, name)) return true;
    if (name.empty()) {
      if (!multipart || headerStart) return true;
      headerStart = true;
      continue;
    }
    headerStart = false;
    std::uint32_t size = 0;
    if (!ReadName(in, type) || !ReadWord(in, size)) return true;
    const std::int64_t left = length - static_cast<std::int64_t>(in.tellg());
    if (static_cast<std::int32_t>(size) < 0 || static_cast<std::int64_t>(size) > left) {
      return failure_.Fail("its header's attribute '" + name + "' claims " + std::to_string(size) +
                           " bytes of the " + std::to_string(left) + " left in the file");
    }
    const std::int64_t end = static_cast<std::int64_t>(in.tellg()) + size;
    if (type == "chlist") {
      if (!KnownSampleTypes(in, end)) return false;
      in.clear();
    }
    in.seekg(static_cast<std::streamoff>(end));
  }
}

// Run-length coded BMP pixels (compression 1 and 2) are 8 and 4 bits.
bool HeaderCheck::BmpSafe(std::ifstream& in) {
  unsigned char header[34];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return true;
  const int bits = header[28] | header[29] << 8;
  const std::uint32_t compression = header[30] | header[31] << 8 | header[32] << 16 |
                                    static_cast<std::uint32_t>(header[33]) << 24;
  if ((compression == 1 && bits != 8) || (compression == 2 && bits != 4)) {
    return failure_.Fail("its run-length coding of " + std::to_string(bits) +
                         "-bit pixels is not one that BMP has (8 or 4 bits)");
  }
  return true;
}

// Photoshop's resources in a JPEG segment: "Photoshop 3.0", then blocks of
// "8BIM", an id, a name padded to even length and a sized body padded too;
// the IPTC block (0x0404) holds records of 0x1C, two tag bytes and a 16-bit
// size. The library copies each by the size it claims.
bool HeaderCheck::PhotoshopSafe(const std::vector<unsigned char>& s) {
  constexpr std::size_t kSignature = 14;  // "Photoshop 3.0" and its NUL
  if (s.size() < kSignature || std::memcmp(s.data(), "Photoshop 3.0", kSignature) != 0) {
    return true;
  }
  const std::string tooLong = "its Photoshop metadata claims more bytes than its segment holds";
  for (std::size_t at = kSignature; at + 4 <= s.size() && std::memcmp(&s[at], "8BIM", 4) == 0;) {
    if (at + 7 > s.size()) return failure_.Fail(tooLong);
    const std::uint32_t id = BigEndian(&s[at + 4], 2);
    at += 6 + ((s[at + 6] + 2u) & ~1u);
    if (at + 4 > s.size()) return failure_.Fail(tooLong);
    const std::uint32_t size = BigEndian(&s[at], 4);
    at += 4;
    if (size > s.size() - at) return failure_.Fail(tooLong);
    const std::size_t end = at + size;
    for (std::size_t record = at; id == 0x0404 && record < end && s[record] == 0x1C;) {
      if (record + 5 > end || BigEndian(&s[record + 3], 2) > end - record - 5) {
        return failure_.Fail(tooLong);
      }
      record += 5 + BigEndian(&s[record + 3], 2);
    }
    at = end + (size & 1);
  }
  return true;
}

// The segments before a JPEG's image data, each a marker and a 16-bit size.
bool HeaderCheck::JpegSafe(std::ifstream& in) {
  constexpr int kPhotoshop = 0xED, kStartOfScan = 0xDA;
  for (unsigned char marker[4]; in.read(reinterpret_cast<char*>(marker), 4);) {
    if (marker[0] != 0xFF || marker[1] == kStartOfScan) return true;
    const std::uint32_t size = BigEndian(&marker[2], 2);
    if (size < 2) return true;
    if (marker[1] != kPhotoshop) {
      in.seekg(size - 2, std::ios::cur);
      continue;
    }
    std::vector<unsigned char> segment(size - 2);
    if (!in.read(reinterpret_cast<char*>(segment.data()),
                 static_cast<std::streamsize>(segment.size()))) {
      return true;
    }
    if (!PhotoshopSafe(segment)) return false;
  }
  return true;
}

// PNG's chunks: a big-endian length, four letters naming the chunk, its
// data and a checksum. libpng allocates and clears every chunk but the
// image data, which it streams, at the length it claims before reading it.
bool HeaderCheck::PngSafe(std::ifstream& in, std::int64_t length) {
  in.seekg(8);
  for (unsigned char header[8]; in.read(reinterpret_cast<char*>(header), sizeof header);) {
    const std::string type(reinterpret_cast<const char*>(header + 4), 4);
    // A chunk not named in letters is for libpng to refuse.
    if (!std::all_of(type.begin(), type.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); })) {
      return true;
    }
    const std::uint32_t size = BigEndian(header, 4);
    const std::int64_t left = length - static_cast<std::int64_t>(in.tellg());
    if (type != "IDAT" && static_cast<std::int64_t>(size) > left) {
      return failure_.Fail("its " + type + " chunk claims " + std::to_string(size) +
                           " bytes of the " + std::to_string(left) + " left in the file");
    }
    if (type == "IEND") return true;
    in.seekg(static_cast<std::streamoff>(size) + 4, std::ios::cur);
  }
  return true;
}

bool HeaderCheck::Passes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return true;
  const std::int64_t length = in.tellg();
  in.seekg(0);
  std::uint32_t magic = 0;
  if (!ReadWord(in, magic)) return true;
  if (magic == kExrMagic) return ExrSafe(in, length);
  if (magic == kPngMagic) return PngSafe(in, length);
  if ((magic & 0xffff) == 0xd8ff) {  // a JPEG's start of image
    in.seekg(2);
    return JpegSafe(in);
  }
  if ((magic & 0xffff) == 0x4d42) {  // "BM"
    in.seekg(0);
    return BmpSafe(in);
  }
  return true;
}

}  // namespace cli
