/*
 * Turns option text into numbers, ratios, colours and lists, and numbers back into text. Each
 * parser accepts its text only as a whole, and throws a UsageError that starts with `what` and
 * quotes the offending text. ParseRatio and ParseRgb cut their text with SplitList and hand the
 * parts to ParseInteger, so a bad part is quoted alone and not with its neighbours. No state is
 * kept between calls.
 */
#include "numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "command_error.h"

namespace cli {
namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// from_chars takes no leading '+', which people write.
std::string_view WithoutPlus(std::string_view text) {
  // "+-5" keeps its plus, so that from_chars rejects it instead of reading -5. A lone "+" is kept
  // too and fails the same way.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

// The value 0 to 15, or -1 for any other character; callers test the sign before they use it.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

double ParseNumber(std::string_view text, std::string_view what) {
  const std::string_view digits = WithoutPlus(text);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                         std::chars_format::general);
  // The end check refuses trailing text such as "12px". from_chars also reads "inf" and "nan",
  // which only the isfinite test turns away.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
      !std::isfinite(value)) {
    throw UsageError(std::string(what) + ": " + Quoted(text) + " is not a number");
  }
  return value;
}

std::int32_t ParseInteger(std::string_view text, std::string_view what) {
  const std::string_view digits = WithoutPlus(text);
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Tested before the malformed case, because digits beyond 32 bits are still well formed and
  // deserve their own message.
  if (ec == std::errc::result_out_of_range) {
    throw UsageError(std::string(what) + ": " + Quoted(text) + " is too large");
  }
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    throw UsageError(std::string(what) + ": " + Quoted(text) + " is not a whole number");
  }
  return value;
}

Ratio ParseRatio(std::string_view text, std::string_view what) {
  // SplitList gives at least one part even for empty text, so parts[0] exists. An empty part, as
  // in "3/", is refused by ParseInteger.
  const std::vector<std::string_view> parts = SplitList(text, '/');
  if (parts.size() > 2) {
    throw UsageError(std::string(what) + ": " + Quoted(text) + " is not a ratio N/D");
  }
  const Ratio ratio{ParseInteger(parts[0], what),
                    parts.size() == 2 ? ParseInteger(parts[1], what) : 1};
  if (ratio.num <= 0 || ratio.den <= 0) {
    throw UsageError(std::string(what) + ": " + Quoted(text) +
                     " must have a positive numerator and denominator");
  }
  return ratio;
}

Ratio NearestRatio(double value) {
  constexpr std::int64_t kMaxDen = 10000;
  // Convergents of the continued fraction, each the best of its size.
  std::int64_t num = 1, den = 0, lastNum = 0, lastDen = 1;
  double rest = value;
  Ratio best{1, 1};
  for (int term = 0; term < 32; ++term) {
    const double whole = std::floor(rest);
    const auto a = static_cast<std::int64_t>(whole);
    const std::int64_t nextNum = a * num + lastNum, nextDen = a * den + lastDen;
    // Tested before `best` is assigned, so it keeps the last convergent within both limits and the
    // casts below cannot overflow.
    if (nextDen > kMaxDen || nextNum > std::numeric_limits<std::int32_t>::max()) break;
    lastNum = num, lastDen = den, num = nextNum, den = nextDen;
    best = {static_cast<std::int32_t>(num), static_cast<std::int32_t>(den)};
    // Compared as floats, so that rounding noise in the double does not push the search on to
    // needlessly large terms.
    if (static_cast<float>(static_cast<double>(num) / den) == static_cast<float>(value)) break;
    // A zero remainder means the ratio is exact, and would be divided by on the next line.
    if (rest - whole <= 0.0) break;
    rest = 1.0 / (rest - whole);
  }
  if (best.num <= 0) best.num = 1;
  return best;
}

// The parts are views into the caller's characters and must not outlive them. Empty parts are
// kept: "a,,b" gives three parts, and a trailing separator gives an empty last one.
std::vector<std::string_view> SplitList(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::string FormatNumber(double value, int decimals) {
  char fixed[64];
  std::snprintf(fixed, sizeof fixed, "%.*f", decimals, value);
  // Show more digits only where the value needs them.
  char shortest[64];
  const auto [end, ec] =
      std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::fixed);
  const std::string exact(shortest, ec == std::errc() ? end : shortest);
  // Reading the fixed text back shows whether rounding lost anything: 0.25 at one decimal does not
  // come back as 0.25, so the exact text is returned, while "100.0" reads back as 100 and stays.
  if (ec != std::errc() || std::stod(fixed) == value) return fixed;
  return exact;
}

std::array<int, 3> ParseRgb(std::string_view text, std::string_view what) {
  const CommandError malformed =
      UsageError(std::string(what) + ": " + Quoted(text) + " is not a colour R,G,B or #RRGGBB");
  std::array<int, 3> rgb{};
  if (text.starts_with('#')) {
    // The length is settled first, as the loop reads up to text[6]. In "#FF8000" the second
    // channel takes text[3] and text[4], and 8 * 16 + 0 gives 128.
    if (text.size() != 7) throw malformed;
    for (std::size_t channel = 0; channel < 3; ++channel) {
      const int high = HexDigit(text[1 + 2 * channel]);
      const int low = HexDigit(text[2 + 2 * channel]);
      if (high < 0 || low < 0) throw malformed;
      rgb[channel] = high * 16 + low;
    }
    return rgb;
  }
  const std::vector<std::string_view> parts = SplitList(text);
  if (parts.size() != 3) throw malformed;
  for (std::size_t channel = 0; channel < 3; ++channel) {
    const std::int32_t c = ParseInteger(parts[channel], what);
    if (c < 0 || c > 255) {
      throw UsageError(std::string(what) + ": " + std::string(parts[channel]) +
                       " is outside the channels' range 0 to 255");
    }
    rgb[channel] = c;
  }
  return rgb;
}

}  // namespace cli
