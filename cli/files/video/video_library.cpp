#include "video/video_library.h"

#include <dlfcn.h>

#include <new>

#include "file_names.h"
#include "openimageio_library.h"

namespace cli {

const VideoLibrary& VideoLibrary::Get() {
  static const VideoLibrary library;
  return library;
}

VideoLibrary::VideoLibrary() {
  const std::string path = BesideTheCommand(SOLVANE_VIDEO_FILE_NAME);
  const std::string cannot = "FFmpeg's libraries, which videos need, cannot be loaded: ";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const std::string reason = dlerror();
    if (LoaderOutOfMemory(reason)) throw std::bad_alloc();
    problem_ = cannot + reason;
    return;
  }
  using Entry = const VideoFunctions* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(library, "SolvaneVideo"));
  if (!entry) {
    problem_ = cannot + path + ": no entry point SolvaneVideo";
    return;
  }
  const VideoFunctions* functions = entry();
  if (!functions || functions->version != kVideoPluginVersion) {
    problem_ = cannot + path + ": built from other sources than this command";
    return;
  }
  functions_ = functions;
}

}  // namespace cli
