/*
 * Loads the function table on the first call and keeps the outcome.
 */
#include "openimageio_library.h"

#include "own_library.h"

namespace cli {

sim::Result<const OpenImageIOFunctions*> OpenImageIO() {
  // A failure is kept too, but a thrown std::bad_alloc leaves this uninitialised, so the next call
  // tries again.
  static const sim::Result<const OpenImageIOFunctions*> loaded =
      LoadOwnLibrary<OpenImageIOFunctions>(SOLVANE_OPENIMAGEIO_FILE_NAME, "SolvaneOpenImageIO",
                                           kOpenImageIOPluginVersion);
  if (!loaded) {
    return sim::Failure{"OpenImageIO, which this format needs, cannot be loaded: " +
                        loaded.Error()};
  }
  return loaded;
}

}  // namespace cli
