/*
 * Lower-cases file extensions, and finds the running command's own directory through /proc.
 */
#include "file_names.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace cli {

std::string LowerCaseExtension(const std::string& name) {
  std::string extension = std::filesystem::path(name).extension().string();
  // std::tolower is undefined for negative values other than EOF, hence the unsigned char.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

std::string BesideTheCommand(const std::string& fileName) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  // With the link unreadable, the path becomes relative to the working directory.
  const std::filesystem::path directory = error ? std::filesystem::path(".") : self.parent_path();
  return (directory / fileName).string();
}

}  // namespace cli
