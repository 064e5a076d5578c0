// Error texts of the image library, made fit for a one-line message.
#pragma once

#include <string>

namespace cli {

// The first non-empty line, trimmed; "unknown error" for none.
std::string FirstLine(const std::string& text);

}  // namespace cli
