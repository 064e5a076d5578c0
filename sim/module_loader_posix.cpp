// Loading an effect module with the POSIX dynamic loader.
#include <dlfcn.h>

#include "effect_driver.h"

namespace sim {

Result<std::unique_ptr<Module>> Module::Load(const std::string& path) {
  // dlopen searches the library path for a name without a slash, where
  // another library of that name could load: such a name is a file in the
  // current folder, as every other program's argument is.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return Failure{path + ": " + (why ? why : "cannot be loaded")};
  }
  void* symbol = dlsym(handle, "MainEntry");
  if (!symbol) {
    dlclose(handle);
    return Failure{path + ": no MainEntry"};
  }
  return std::unique_ptr<Module>(new Module(handle, reinterpret_cast<PF_EntryPointFunc>(symbol)));
}

Module::~Module() { dlclose(handle_); }

}  // namespace sim
