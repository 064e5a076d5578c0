/*
 * Lists the candidate paths of an installed file in order of preference, then picks the first that
 * is a regular file.
 */
#include "installed_places.h"

#include <system_error>

namespace cli {

std::vector<std::filesystem::path> InstalledPlaces(const std::filesystem::path& programFolder,
                                                   const std::string& fromProgram,
                                                   const std::string& fileName) {
  std::vector<std::filesystem::path> places{programFolder / fileName};
  const std::filesystem::path installed =
      (programFolder / fromProgram / fileName).lexically_normal();
  // A fromProgram of "." leads back to the same path, which is then listed once.
  if (installed != places.front().lexically_normal()) places.push_back(installed);
  return places;
}

std::optional<std::filesystem::path> FirstFile(const std::vector<std::filesystem::path>& places) {
  for (const std::filesystem::path& place : places) {
    std::error_code error;
    // Given an error code, a place that cannot be examined is passed over instead of throwing.
    if (std::filesystem::is_regular_file(place, error)) return place;
  }
  return std::nullopt;
}

}  // namespace cli
