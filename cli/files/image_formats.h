// Which library reads or writes a file: PNG, TIFF and EXR by their names go
// to the command's own readers and writers, everything else, and a layout
// the own reader leaves, to OpenImageIO. A file the reader of its name's
// format does not take (a TIFF named .jpg) is read by its contents, PNG,
// TIFF and EXR again by our own readers. OpenImageIO reads in a process of
// its own (the decoder) and writes in the command.
#pragma once

#include <string>

#include "image_file.h"

namespace cli {

enum class ImageLibrary {
  kFormatsOwn,   // the format's own library where there is one
  kOpenImageIO,  // OpenImageIO for every format
};

// A failure, in the library's words, when no reader can open the file.
ReaderResult OpenImageFile(const std::string& path, ImageLibrary library);
// A failure when the name is of no format the command writes.
WriterResult ImageWriterFor(const std::string& name, ImageLibrary library);

}  // namespace cli
