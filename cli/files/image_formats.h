// Which library reads or writes a file: PNG, TIFF and EXR by their names go
// to the command's own readers and writers, everything else, and a layout
// the own reader leaves, to OpenImageIO. A file the reader of its name's
// format does not take (a TIFF named .jpg) is read by its contents, PNG,
// TIFF and EXR again by our own readers. OpenImageIO reads in a process of
// its own (the decoder) and writes in the command.
#pragma once

#include <memory>
#include <string>

#include "image_file.h"

namespace cli {

enum class ImageLibrary {
  kFormatsOwn,   // the format's own library where there is one
  kOpenImageIO,  // OpenImageIO for every format
};

// nullptr, with `error` set to the library's reason, when no reader can open
// the file.
std::unique_ptr<ImageFileReader> OpenImageFile(const std::string& path, ImageLibrary library,
                                               std::string& error);
// nullptr, with `error` set, when the name is of no format the command writes.
std::unique_ptr<ImageFileWriter> ImageWriterFor(const std::string& name, ImageLibrary library,
                                                std::string& error);

}  // namespace cli
