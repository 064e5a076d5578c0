// Loading an effect module with the POSIX dynamic loader.
#include <dlfcn.h>

#include "effect_driver.h"

namespace sim {
namespace {

void SetError(std::string* error, const std::string& path, const char* what) {
  if (error) *error = path + ": " + (what ? what : "cannot be loaded");
}

}  // namespace

std::unique_ptr<Module> Module::Load(const std::string& path, std::string* error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    SetError(error, path, dlerror());
    return nullptr;
  }
  void* symbol = dlsym(handle, "MainEntry");
  if (!symbol) {
    SetError(error, path, "no MainEntry");
    dlclose(handle);
    return nullptr;
  }
  return std::unique_ptr<Module>(new Module(handle, reinterpret_cast<PF_EntryPointFunc>(symbol)));
}

Module::~Module() { dlclose(handle_); }

}  // namespace sim
