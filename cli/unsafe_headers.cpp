#include "unsafe_headers.h"

#include <cstdint>
#include <fstream>

namespace cli {
namespace {

constexpr std::uint32_t kExrMagic = 20000630;  // 76 2f 31 01, little-endian
constexpr std::uint32_t kMultipart = 0x1000;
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

// A channel list: name, sample type (0 uint, 1 half, 2 float), linear flag,
// three reserved bytes and two sampling rates per channel, ended by an empty
// name.
std::optional<std::string> UnknownSampleType(std::ifstream& in, std::int64_t end) {
  std::string channel;
  while (static_cast<std::int64_t>(in.tellg()) < end && ReadName(in, channel) && !channel.empty()) {
    std::uint32_t type = 0;
    if (!ReadWord(in, type)) return std::nullopt;
    if (type > 2) {
      return "its channel '" + channel + "' has the unknown sample type " + std::to_string(type);
    }
    in.seekg(12, std::ios::cur);
  }
  return std::nullopt;
}

std::optional<std::string> ExrProblem(std::ifstream& in, std::int64_t length) {
  std::uint32_t version = 0;
  if (!ReadWord(in, version)) return std::nullopt;
  // Headers of attributes name, type, size and value, each list ended by an
  // empty name; parts' headers follow one another, ended by an empty one.
  const bool multipart = (version & kMultipart) != 0;
  std::string name, type;
  for (bool headerStart = true;;) {
    if (!ReadName(in, name)) return std::nullopt;
    if (name.empty()) {
      if (!multipart || headerStart) return std::nullopt;
      headerStart = true;
      continue;
    }
    headerStart = false;
    std::uint32_t size = 0;
    if (!ReadName(in, type) || !ReadWord(in, size)) return std::nullopt;
    const std::int64_t left = length - static_cast<std::int64_t>(in.tellg());
    if (static_cast<std::int32_t>(size) < 0 || static_cast<std::int64_t>(size) > left) {
      return "its header's attribute '" + name + "' claims " + std::to_string(size) +
             " bytes of the " + std::to_string(left) + " left in the file";
    }
    const std::int64_t end = static_cast<std::int64_t>(in.tellg()) + size;
    if (type == "chlist") {
      if (std::optional<std::string> unknown = UnknownSampleType(in, end)) return unknown;
      in.clear();
    }
    in.seekg(static_cast<std::streamoff>(end));
  }
}

// Run-length coded BMP pixels (compression 1 and 2) are 8 and 4 bits.
std::optional<std::string> BmpProblem(std::ifstream& in) {
  unsigned char header[34];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  const int bits = header[28] | header[29] << 8;
  const std::uint32_t compression = header[30] | header[31] << 8 | header[32] << 16 |
                                    static_cast<std::uint32_t>(header[33]) << 24;
  if ((compression == 1 && bits != 8) || (compression == 2 && bits != 4)) {
    return "its run-length coding of " + std::to_string(bits) +
           "-bit pixels is not one that BMP has (8 or 4 bits)";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> UnsafeHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::int64_t length = in.tellg();
  in.seekg(0);
  std::uint32_t magic = 0;
  if (!ReadWord(in, magic)) return std::nullopt;
  if (magic == kExrMagic) return ExrProblem(in, length);
  if ((magic & 0xffff) == 0x4d42) {  // "BM"
    in.seekg(0);
    return BmpProblem(in);
  }
  return std::nullopt;
}

}  // namespace cli
