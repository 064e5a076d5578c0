// OpenEXR files through the OpenEXR library.
#pragma once

#include <memory>
#include <string>

#include "image_file.h"

namespace cli {

// The file's reader; nullptr with `error` empty when the file is no EXR
// or one this reader leaves to another library (deep data, several parts), nullptr with `error` set
// when it is one that cannot be read.
std::unique_ptr<ImageFileReader> OpenExrFile(const std::string& path, std::string& error);
std::unique_ptr<ImageFileWriter> MakeExrWriter();

}  // namespace cli
