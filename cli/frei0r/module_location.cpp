/*
 * Settles which module file to load. A non-empty SOLVANE_MODULE decides alone: it is returned or
 * refused, and no other place is tried after it. Otherwise two paths are built from the plug-in's
 * folder, and the first that is a regular file wins.
 */
#include "module_location.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "command_error.h"

namespace cli::frei0r {
namespace {

// The folder of the file this code was loaded from: the plug-in.
std::filesystem::path PluginFolder() {
  Dl_info info{};
  // An address within this code makes dladdr name the plug-in rather than the host; without an
  // answer the current folder stands in.
  if (dladdr(reinterpret_cast<void*>(&FindModule), &info) == 0 || !info.dli_fname) return ".";
  return std::filesystem::path(info.dli_fname).parent_path();
}

bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  // With the error_code a failing lookup gives false instead of throwing.
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string FindModule() {
  const char* given = std::getenv("SOLVANE_MODULE");
  if (given && *given) {
    if (IsFile(given)) return given;
    throw ModuleError(std::string("the module SOLVANE_MODULE names, '") + given + "', is no file");
  }
  const std::filesystem::path folder = PluginFolder();
  const std::vector<std::filesystem::path> places{
      folder / SOLVANE_MODULE_FILE_NAME,
      (folder / SOLVANE_MODULE_FROM_PLUGIN / SOLVANE_MODULE_FILE_NAME).lexically_normal()};
  for (const std::filesystem::path& place : places) {
    if (IsFile(place)) return place.string();
  }
  throw ModuleError("module " SOLVANE_MODULE_FILE_NAME " not found: neither '" +
                    places[0].string() + "' nor '" + places[1].string() +
                    "' exists (set SOLVANE_MODULE to its path)");
}

}  // namespace cli::frei0r
