// TIFF files through libtiff.
#pragma once

#include <memory>
#include <string>

#include "image_file.h"

namespace cli {

// The file's reader; a null one when the file is no TIFF or one in a layout
// this reader leaves to another library (palettes, CMYK, JPEG-compressed...),
// a failure when it is one that cannot be read.
ReaderResult OpenTiffFile(const std::string& path);
std::unique_ptr<ImageFileWriter> MakeTiffWriter();

}  // namespace cli
