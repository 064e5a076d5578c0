// A value the user gave (an option's value, a word of the command line, a
// file name), shown in a one-line message.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// The longest value shown whole, in bytes: about a line.
constexpr std::size_t kLongestValueShown = 80;
// The longest file name shown whole: the longest path the system takes
// (PATH_MAX), so that every name that can be a file shows whole.
constexpr std::size_t kLongestPathShown = 4096;

// `text` as a message shows it. Control characters are shown as \n, \t, \r
// or \xNN, so that the message stays one line and cannot steer a terminal.
// A longer value keeps its beginning and its end around "..." and says how
// long it is, e.g. aaaa...zzzz (120000 characters); multi-byte characters
// are never split.
std::string Shown(std::string_view text);
// The same in single quotes: 'aaaa...zzzz' (120000 characters).
std::string Quoted(std::string_view text);
// A file name in single quotes, cut only beyond kLongestPathShown.
std::string QuotedPath(std::string_view path);

}  // namespace cli
