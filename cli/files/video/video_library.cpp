#include "video/video_library.h"

#include <dlfcn.h>

#include <new>

#include "command_error.h"
#include "file_names.h"

namespace cli {
namespace {

struct Loaded {
  const VideoFunctions* functions = nullptr;
  std::string problem;
};

// The loader's words when it cannot map a library for lack of memory.
bool OutOfMemory(const std::string& problem) {
  for (const char* words : {"failed to map segment", "cannot map zero-fill pages",
                            "Cannot allocate memory", "cannot allocate memory"}) {
    if (problem.find(words) != std::string::npos) return true;
  }
  return false;
}

Loaded Load() {
  const std::string path = BesideTheCommand(SOLVANE_VIDEO_FILE_NAME);
  // Kept loaded for the life of the process: writers it made may live until exit.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const std::string problem = dlerror();
    if (OutOfMemory(problem)) throw std::bad_alloc();
    return {nullptr, problem};
  }
  using Entry = const VideoFunctions* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(library, "SolvaneVideo"));
  if (!entry) return {nullptr, path + ": no entry point SolvaneVideo"};
  const VideoFunctions* functions = entry();
  if (!functions || functions->version != kVideoPluginVersion) {
    return {nullptr, path + ": built from other sources than this command"};
  }
  return {functions, ""};
}

}  // namespace

const VideoFunctions& VideoLibrary() {
  static const Loaded loaded = Load();
  if (!loaded.functions) {
    throw FileError("the video library, which video files need, cannot be loaded: " +
                    loaded.problem);
  }
  return *loaded.functions;
}

}  // namespace cli
