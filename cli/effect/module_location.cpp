/*
 * Resolves the module's path from the environment variable or, when that is unset or empty, from
 * folders relative to the binary holding this code.
 */
#include "module_location.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "command_error.h"
#include "installed_places.h"

namespace cli {
namespace {

// The folder of the file this code was loaded from: the plug-in that links
// it.
std::filesystem::path PluginFolder() {
  Dl_info info{};
  // dladdr returns 0 on failure; the search then starts from the current directory.
  if (dladdr(reinterpret_cast<void*>(&FindModule), &info) == 0 || !info.dli_fname) return ".";
  return std::filesystem::path(info.dli_fname).parent_path();
}

}  // namespace

std::string FindModule(std::span<const std::string_view> fromPlugin) {
  const char* given = std::getenv("SOLVANE_MODULE");
  if (given && *given) {
    // A set variable is final: a wrong path throws instead of falling back to the plug-in's
    // folders.
    if (FirstFile({given})) return given;
    throw ModuleError(std::string("the module SOLVANE_MODULE names, '") + given + "', is no file");
  }
  const std::filesystem::path folder = PluginFolder();
  std::vector<std::filesystem::path> places;
  for (const std::string_view way : fromPlugin) {
    // Normalised as text only, so "/a/lib" with "../share" becomes "/a/share" without resolving
    // symbolic links.
    places.push_back((folder / way / SOLVANE_MODULE_FILE_NAME).lexically_normal());
  }
  if (const auto found = FirstFile(places)) return found->string();
  std::string looked;
  for (const std::filesystem::path& place : places) {
    looked += (looked.empty() ? "'" : ", '") + place.string() + "'";
  }
  throw ModuleError("module " SOLVANE_MODULE_FILE_NAME " not found in " + looked +
                    " (set SOLVANE_MODULE to its path)");
}

}  // namespace cli
