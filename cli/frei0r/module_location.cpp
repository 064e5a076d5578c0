/*
 * Looks for the module's file, first by the environment, then at places worked out from the folder
 * this code was loaded from.
 */
#include "module_location.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "command_error.h"
#include "installed_places.h"

namespace cli::frei0r {
namespace {

// The folder of the file this code was loaded from: the plug-in.
std::filesystem::path PluginFolder() {
  // dladdr reports the shared object that holds FindModule's address, so this is the plug-in's own
  // path rather than the host program's.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&FindModule), &info) == 0 || !info.dli_fname) return ".";
  return std::filesystem::path(info.dli_fname).parent_path();
}

}  // namespace

std::string FindModule() {
  // An empty variable counts as unset; one naming a missing file is an error and does not fall
  // back to the installed places.
  const char* given = std::getenv("SOLVANE_MODULE");
  if (given && *given) {
    if (FirstFile({given})) return given;
    throw ModuleError(std::string("the module SOLVANE_MODULE names, '") + given + "', is no file");
  }
  const std::vector<std::filesystem::path> places =
      InstalledPlaces(PluginFolder(), SOLVANE_MODULE_FROM_PLUGIN, SOLVANE_MODULE_FILE_NAME);
  if (const auto found = FirstFile(places)) return found->string();
  throw ModuleError("module " SOLVANE_MODULE_FILE_NAME " not found: neither '" +
                    places.front().string() + "' nor '" + places.back().string() +
                    "' exists (set SOLVANE_MODULE to its path)");
}

}  // namespace cli::frei0r
