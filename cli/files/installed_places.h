// Where a program finds a file installed with it: in its own folder, where a
// build tree keeps everything, then in the folder an install puts the file,
// given relative to the program's own (bin/ to lib/solvane/, say), so that an
// install works under any prefix.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// The places to look for fileName, in order.
std::vector<std::filesystem::path> InstalledPlaces(const std::filesystem::path& programFolder,
                                                   const std::string& fromProgram,
                                                   const std::string& fileName);

// The first of places that is a file; none when no place holds one.
std::optional<std::filesystem::path> FirstFile(const std::vector<std::filesystem::path>& places);

}  // namespace cli
