// PNG files through libpng.
#pragma once

#include <memory>
#include <string>

#include "image_file.h"

namespace cli {

// The file's reader; a null one when the file is no PNG (another library
// may take it), a failure when it is one that cannot be read.
ReaderResult OpenPngFile(const std::string& path);
// Deflates the image data on up to `threads` threads, BandThreads() unless
// given; the file is the same whatever their number.
std::unique_ptr<ImageFileWriter> MakePngWriter();
std::unique_ptr<ImageFileWriter> MakePngWriter(int threads);

}  // namespace cli
