// The library the command opens for formats it has no reader or writer of its
// own for: OpenImageIO behind the command's image file interface.
#include "formats/openimageio_plugin.h"

#include "formats/openimageio_file.h"

extern "C" const cli::OpenImageIOFunctions* SolvaneOpenImageIO() {
  static constexpr cli::OpenImageIOFunctions kFunctions{
      cli::kOpenImageIOPluginVersion, &cli::OpenWithOpenImageIO, &cli::OpenImageIOReadsAsNamed,
      &cli::OpenImageIOWriterFor, &cli::OpenImageIOUseOneThread};
  return &kFunctions;
}
