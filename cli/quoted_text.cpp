#include "quoted_text.h"

#include <algorithm>
#include <cstdio>

namespace cli {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Characters as a reader counts them: UTF-8 sequences count once.
std::size_t CharacterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(c); }));
}

// Where a cut at `at` falls back to the start of the character it lands in.
std::size_t CharacterStart(std::string_view text, std::size_t at) {
  while (at > 0 && at < text.size() && IsContinuation(text[at])) --at;
  return at;
}

void AppendShown(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
      out += escaped;
    } else {
      out += c;
    }
  }
}

// The value between quotes `quote`, its length after them when cut. The
// beginning says what the value is and the end, for a name, which file.
std::string Framed(std::string_view text, std::size_t longest, std::string_view quote) {
  std::string out(quote);
  if (text.size() <= longest) {
    AppendShown(out, text);
    return out += quote;
  }
  constexpr std::string_view kCut = "...";
  const std::size_t head = (longest - kCut.size()) * 3 / 4;
  const std::size_t tail = longest - kCut.size() - head;
  AppendShown(out, text.substr(0, CharacterStart(text, head)));
  out += kCut;
  AppendShown(out, text.substr(CharacterStart(text, text.size() - tail)));
  out += quote;
  return out + " (" + std::to_string(CharacterCount(text)) + " characters)";
}

}  // namespace

std::string Shown(std::string_view text) { return Framed(text, kLongestValueShown, ""); }

std::string Quoted(std::string_view text) { return Framed(text, kLongestValueShown, "'"); }

std::string QuotedPath(std::string_view path) { return Framed(path, kLongestPathShown, "'"); }

}  // namespace cli
