#include "video/video_library.h"

#include <dlfcn.h>

#include <new>
#include <string>

#include "file_names.h"

namespace cli {
namespace {

// The loader's words when it cannot map a library for lack of memory.
bool OutOfMemory(const std::string& problem) {
  for (const char* words : {"failed to map segment", "cannot map zero-fill pages",
                            "Cannot allocate memory", "cannot allocate memory"}) {
    if (problem.find(words) != std::string::npos) return true;
  }
  return false;
}

sim::Result<const VideoFunctions*> Load() {
  const std::string path = BesideTheCommand(SOLVANE_VIDEO_FILE_NAME);
  // Kept loaded for the life of the process: writers it made may live until exit.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const std::string problem = dlerror();
    if (OutOfMemory(problem)) throw std::bad_alloc();
    return sim::Failure{problem};
  }
  using Entry = const VideoFunctions* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(library, "SolvaneVideo"));
  if (!entry) return sim::Failure{path + ": no entry point SolvaneVideo"};
  const VideoFunctions* functions = entry();
  if (!functions || functions->version != kVideoPluginVersion) {
    return sim::Failure{path + ": built from other sources than this command"};
  }
  return functions;
}

}  // namespace

sim::Result<const VideoFunctions*> VideoLibrary() {
  static const sim::Result<const VideoFunctions*> loaded = Load();
  if (!loaded) {
    return sim::Failure{"the video library, which video files need, cannot be loaded: " +
                        loaded.Error()};
  }
  return loaded;
}

}  // namespace cli
