// OpenImageIO, opened on demand: the library of the command's formats/
// adapter, installed with the command, loaded at the first file of a
// format the command does not read or write itself; by the command to write
// such a file, by the decoder process to read one.
#pragma once

#include "formats/openimageio_plugin.h"
#include "result.h"

namespace cli {

// The library's functions; a failure naming the library and the loader's
// reason when it cannot be loaded; std::bad_alloc when it cannot for lack of
// memory.
sim::Result<const OpenImageIOFunctions*> OpenImageIO();

}  // namespace cli
