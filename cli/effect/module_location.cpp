#include "module_location.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "command_error.h"

namespace cli {
namespace {

// The folder of the file this code was loaded from: the plug-in that links
// it.
std::filesystem::path PluginFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&FindModule), &info) == 0 || !info.dli_fname) return ".";
  return std::filesystem::path(info.dli_fname).parent_path();
}

bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string FindModule(std::span<const std::string_view> fromPlugin) {
  const char* given = std::getenv("SOLVANE_MODULE");
  if (given && *given) {
    if (IsFile(given)) return given;
    throw ModuleError(std::string("the module SOLVANE_MODULE names, '") + given + "', is no file");
  }
  const std::filesystem::path folder = PluginFolder();
  std::string looked;
  for (const std::string_view way : fromPlugin) {
    const std::filesystem::path place =
        (folder / way / SOLVANE_MODULE_FILE_NAME).lexically_normal();
    if (IsFile(place)) return place.string();
    looked += (looked.empty() ? "'" : ", '") + place.string() + "'";
  }
  throw ModuleError("module " SOLVANE_MODULE_FILE_NAME " not found in " + looked +
                    " (set SOLVANE_MODULE to its path)");
}

}  // namespace cli
