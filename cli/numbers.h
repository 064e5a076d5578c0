// Strict parsing of the numbers written on the command line: the whole text
// must be the number, and `what` names the option in the error.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// A finite decimal number ("12", "-0.5", "+3e2").
double ParseNumber(std::string_view text, std::string_view what);
// A whole number that fits 32 bits.
std::int32_t ParseInteger(std::string_view text, std::string_view what);
// N/D with positive whole N and D; a lone N means N/1.
struct Ratio {
  std::int32_t num;
  std::int32_t den;
};
Ratio ParseRatio(std::string_view text, std::string_view what);
// The simplest ratio with a denominator up to 10000 that a float of `value`
// holds (2, 4/3, 10/11), else the closest such ratio; `value` is positive and
// finite and at most 10000.
Ratio NearestRatio(double value);

// A colour "R,G,B" (each 0 to 255) or "#RRGGBB", as red, green and blue.
std::array<int, 3> ParseRgb(std::string_view text, std::string_view what);

// Splits "a,b,c" at the commas; the parts are not trimmed.
std::vector<std::string_view> SplitList(std::string_view text, char separator = ',');

// A number as a person writes it: no trailing zeros beyond `decimals`, e.g.
// FormatNumber(100, 1) is "100.0" and FormatNumber(0.25, 1) is "0.25".
std::string FormatNumber(double value, int decimals);

}  // namespace cli
