#include "openimageio_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <new>
#include <string>

#include "file_names.h"

namespace cli {
namespace {

struct Loaded {
  const OpenImageIOFunctions* functions = nullptr;
  std::string problem;
};

Loaded Load() {
  const std::string path = BesideTheCommand(SOLVANE_OPENIMAGEIO_FILE_NAME);
  // Kept loaded for the life of the process: readers and writers it made may
  // live until exit.
  errno = 0;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The loader keeps the reason of a failed mapping in errno: lack of
  // memory is the command's out-of-memory failure, not a missing library.
  if (!library && errno == ENOMEM) throw std::bad_alloc();
  if (!library) return {nullptr, dlerror()};
  using Entry = const OpenImageIOFunctions* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(library, "SolvaneOpenImageIO"));
  if (!entry) return {nullptr, path + ": no entry point SolvaneOpenImageIO"};
  const OpenImageIOFunctions* functions = entry();
  if (!functions || functions->version != kOpenImageIOPluginVersion) {
    return {nullptr, path + ": built from other sources than this command"};
  }
  return {functions, ""};
}

}  // namespace

const OpenImageIOFunctions* OpenImageIO(std::string& problem) {
  static const Loaded loaded = Load();
  if (!loaded.functions) {
    problem = "OpenImageIO, which this format needs, cannot be loaded: " + loaded.problem;
  }
  return loaded.functions;
}

}  // namespace cli
