// TIFF files through libtiff.
#pragma once

#include <memory>
#include <string>

#include "image_file.h"

namespace cli {

// The file's reader; nullptr with `error` empty when the file is no TIFF
// or one in a layout this reader leaves to another library (palettes, CMYK, JPEG-compressed...),
// nullptr with `error` set when it is one that cannot be read.
std::unique_ptr<ImageFileReader> OpenTiffFile(const std::string& path, std::string& error);
std::unique_ptr<ImageFileWriter> MakeTiffWriter();

}  // namespace cli
