#include "video/video_library.h"

#include <dlfcn.h>

#include <new>
#include <string>

#include "file_names.h"
#include "openimageio_library.h"

namespace cli {
namespace {

sim::Result<const VideoFunctions*> Load() {
  const std::string path = BesideTheCommand(SOLVANE_VIDEO_FILE_NAME);
  // Kept loaded for the life of the process: writers and readers it made may
  // live until exit.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const std::string problem = dlerror();
    if (LoaderOutOfMemory(problem)) throw std::bad_alloc();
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
