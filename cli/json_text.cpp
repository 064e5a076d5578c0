/*
 * Builds JSON text by plain appending: strings are escaped byte by byte, numbers come from
 * FormatNumber, and a field puts its value in unescaped.
 */
#include "json_text.h"

#include <cstdio>

#include "numbers.h"

namespace cli {

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string JsonNumber(double value) { return FormatNumber(value, 0); }

std::string JsonField(const char* name, const std::string& value) {
  return JsonString(name) + ":" + value;
}

}  // namespace cli
