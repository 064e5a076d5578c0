/*
 * Trims spaces, tabs and carriage returns and skips lines left blank, so "\r\n  bad header \r\n"
 * comes out as "bad header".
 */
#include "image_errors.h"

#include <sstream>

namespace cli {

std::string FirstLine(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos) continue;
    const std::size_t end = line.find_last_not_of(" \t\r");
    return line.substr(begin, end - begin + 1);
  }
  return "unknown error";
}

}  // namespace cli
