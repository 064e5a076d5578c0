#include "openimageio_library.h"

#include <dlfcn.h>

#include <new>
#include <string>

#include "file_names.h"

namespace cli {
namespace {

sim::Result<const OpenImageIOFunctions*> Load() {
  const std::string path = BesideTheCommand(SOLVANE_OPENIMAGEIO_FILE_NAME);
  // Kept loaded for the life of the process: readers and writers it made may
  // live until exit.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const std::string problem = dlerror();
    if (LoaderOutOfMemory(problem)) throw std::bad_alloc();
    return sim::Failure{problem};
  }
  using Entry = const OpenImageIOFunctions* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(library, "SolvaneOpenImageIO"));
  if (!entry) return sim::Failure{path + ": no entry point SolvaneOpenImageIO"};
  const OpenImageIOFunctions* functions = entry();
  if (!functions || functions->version != kOpenImageIOPluginVersion) {
    return sim::Failure{path + ": built from other sources than this command"};
  }
  return functions;
}

}  // namespace

bool LoaderOutOfMemory(const std::string& problem) {
  for (const char* words : {"failed to map segment", "cannot map zero-fill pages",
                            "Cannot allocate memory", "cannot allocate memory"}) {
    if (problem.find(words) != std::string::npos) return true;
  }
  return false;
}

sim::Result<const OpenImageIOFunctions*> OpenImageIO() {
  static const sim::Result<const OpenImageIOFunctions*> loaded = Load();
  if (!loaded) {
    return sim::Failure{"OpenImageIO, which this format needs, cannot be loaded: " +
                        loaded.Error()};
  }
  return loaded;
}

}  // namespace cli
