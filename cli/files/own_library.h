// The command's own files: the module, the decoder and the libraries
// (OpenImageIO's adapter, the video library) it opens on demand, each
// answering one entry point with a versioned table of its functions.
#pragma once

#include <string>

#include "result.h"

namespace cli {

// The path of a file installed with the running program (the command or the
// decoder): beside it in a build tree, in the private folder (lib/solvane/)
// once installed; where the install puts it when neither holds it, for the
// error to name.
std::string OwnFile(const std::string& fileName);

// The entry point `entry` of the library `fileName` installed with the program,
// loaded for the life of the process (what it made may live until exit); a
// failure with the loader's words; std::bad_alloc when the loader could not
// map it for lack of memory.
sim::Result<void*> OwnLibraryEntry(const std::string& fileName, const char* entry);

// The table that entry answers, when it is of this build's `version`.
template <typename Table>
sim::Result<const Table*> LoadOwnLibrary(const std::string& fileName, const char* entry,
                                         int version) {
  const sim::Result<void*> found = OwnLibraryEntry(fileName, entry);
  if (!found) return sim::Failure{found.Error()};
  const Table* table = reinterpret_cast<const Table* (*)()>(*found)();
  if (!table || table->version != version) {
    return sim::Failure{fileName + ": built from other sources than this command"};
  }
  return table;
}

// Whether the loader's words say it could not map a library for lack of
// memory (an address-space limit): the command's out-of-memory failure,
// not a missing library. It keeps no errno to tell.
bool LoaderOutOfMemory(const std::string& problem);

}  // namespace cli
