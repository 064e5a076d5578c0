// Image files through OpenImageIO: every format the command has no reader or
// writer of its own for. Built into a library of its own that the command
// loads only when such a file comes, since loading OpenImageIO's dependency
// tree costs more than most renders.
#pragma once

#include <memory>
#include <string>

#include "image_file.h"

namespace cli {

// nullptr, with `error` set, when the library cannot open the file.
std::unique_ptr<ImageFileReader> OpenWithOpenImageIO(const std::string& path, std::string& error);
// Whether the reader of the format the file's name gives takes the file;
// the library tries its other readers on a file it does not.
bool OpenImageIOReadsAsNamed(const std::string& path);
// nullptr, with `error` set, when the name is of no format the library writes.
std::unique_ptr<ImageFileWriter> OpenImageIOWriterFor(const std::string& name, std::string& error);

// The library and OpenEXR's inside it decode on the calling thread.
void OpenImageIOUseOneThread();

}  // namespace cli
