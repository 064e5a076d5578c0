/*
 * Reduces a name to its last suffix, lowered: "a.tar.GZ" gives ".gz".
 */
#include "file_names.h"

#include <cctype>
#include <filesystem>

namespace cli {

std::string LowerCaseExtension(const std::string& name) {
  std::string extension = std::filesystem::path(name).extension().string();
  // tolower is undefined for negative char values, hence the unsigned cast.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace cli
