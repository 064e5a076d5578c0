// PNG files through libpng.
#pragma once

#include <memory>
#include <string>

#include "image_file.h"

namespace cli {

// The file's reader; nullptr with `error` empty when the file is no PNG
// (another library may take it), nullptr with `error` set when it is one
// that cannot be read.
std::unique_ptr<ImageFileReader> OpenPngFile(const std::string& path, std::string& error);
// Deflates the image data on up to `threads` threads, BandThreads() unless
// given; the file is the same whatever their number.
std::unique_ptr<ImageFileWriter> MakePngWriter();
std::unique_ptr<ImageFileWriter> MakePngWriter(int threads);

}  // namespace cli
