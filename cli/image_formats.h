// Which library reads or writes a file: PNG, TIFF and EXR by their names go
// to the command's own readers and writers, everything else, and a file the
// own reader leaves (another format under the name, a layout it does not
// take), to OpenImageIO.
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
