/*
 * Finds the program's folder through /proc, looks for the file from there, and loads it to look up
 * one symbol. A failed load becomes either std::bad_alloc or a failure, decided by the text of the
 * loader's message.
 */
#include "own_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <new>
#include <system_error>

#include "installed_places.h"

namespace cli {

std::string OwnFile(const std::string& fileName) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::vector<std::filesystem::path> places =
      InstalledPlaces(error ? std::filesystem::path(".") : self.parent_path(),
                      SOLVANE_PRIVATE_FROM_PROGRAM, fileName);
  // The last place is the installed one, and the list always holds at least one.
  return FirstFile(places).value_or(places.back()).string();
}

sim::Result<void*> OwnLibraryEntry(const std::string& fileName, const char* entry) {
  const std::string path = OwnFile(fileName);
  // RTLD_NOW makes an unresolved function fail here, not at its first call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const std::string problem = dlerror();
    if (LoaderOutOfMemory(problem)) throw std::bad_alloc();
    return sim::Failure{problem};
  }
  void* found = dlsym(library, entry);
  if (!found) return sim::Failure{path + ": no entry point " + entry};
  return found;
}

bool LoaderOutOfMemory(const std::string& problem) {
  // Matched anywhere in the message and by case, hence both spellings of the last words.
  for (const char* words : {"failed to map segment", "cannot map zero-fill pages",
                            "Cannot allocate memory", "cannot allocate memory"}) {
    if (problem.find(words) != std::string::npos) return true;
  }
  return false;
}

}  // namespace cli
