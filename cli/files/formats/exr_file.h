// OpenEXR files through the OpenEXR library.
#pragma once

#include <memory>
#include <string>

#include "image_file.h"

namespace cli {

// The file's reader; a null one when the file is no EXR or one this reader
// leaves to another library (deep data, several parts), a failure when it
// is one that cannot be read.
ReaderResult OpenExrFile(const std::string& path);
std::unique_ptr<ImageFileWriter> MakeExrWriter();

}  // namespace cli
