/*
 * Folds a label to lower-case letters and digits joined by single hyphens, with none at either
 * end; a label without letters or digits gives an empty name.
 */
#include "option_name.h"

#include <cctype>

namespace cli {

std::string OptionNameOf(std::string_view label) {
  std::string name;
  for (const char c : label) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      name += static_cast<char>(std::tolower(u));
    } else if (!name.empty() && name.back() != '-') {
      name += '-';
    }
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  return name;
}

}  // namespace cli
