/*
 * Sorts channel names by layer, then by rank in the reserved table, then by spelling, and finds
 * alpha through the same split. Case is ignored only when a suffix is matched against a fixed
 * name; layers and leftover ties compare byte by byte.
 */
#include "formats/exr_names.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace cli {
namespace {

// Names of the field's common roles, in the order they are presented.
constexpr std::array<std::string_view, 20> kReserved{
    "R",     "Red", "G",  "Green", "B",  "Blue", "Y",  "real", "imag",  "A",
    "Alpha", "AR",  "RA", "AG",    "GA", "AB",   "BA", "Z",    "Depth", "Zback"};

// A name split after its last dot: the layer keeps the dot.
struct SplitName {
  std::string_view layer, suffix;
  std::size_t reserved;  // the suffix's place among the reserved names, else past them

  // "diffuse.r" gives layer "diffuse.", suffix "r" and rank 0, that of "R"; without a dot the
  // layer is empty and sorts first. Both views point into `name`, whose characters must outlive
  // them.
  explicit SplitName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    layer = dot == std::string_view::npos ? std::string_view() : name.substr(0, dot + 1);
    suffix = name.substr(layer.size());
    reserved = kReserved.size();
    for (std::size_t i = 0; i < kReserved.size(); ++i) {
      if (ExrSameName(suffix, kReserved[i])) {
        reserved = i;
        break;
      }
    }
  }

  bool operator<(const SplitName& other) const {
    if (layer != other.layer) return layer < other.layer;
    if (reserved != other.reserved) return reserved < other.reserved;
    // Settles equal ranks, as of "R" and "r" or two unreserved names, so only identical names tie
    // and the unstable sort's result is fixed.
    return suffix < other.suffix;
  }
};

}  // namespace

bool ExrSameName(std::string_view a, std::string_view b) {
  const auto Lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  // The sizes are compared first, as std::equal would otherwise read past a shorter `b`.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return Lower(x) == Lower(y); });
}

std::vector<std::string> ExrPresentationOrder(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return SplitName(a) < SplitName(b); });
  return names;
}

int ExrAlphaChannel(const std::vector<std::string>& ordered) {
  for (std::size_t c = 0; c < ordered.size(); ++c) {
    const std::string_view suffix = SplitName(ordered[c]).suffix;
    if (ExrSameName(suffix, "A") || ExrSameName(suffix, "Alpha")) return static_cast<int>(c);
  }
  return -1;
}

}  // namespace cli
