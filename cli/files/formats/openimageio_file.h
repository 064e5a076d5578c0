// Image files through OpenImageIO: every format the command has no reader or
// writer of its own for. Built into a library of its own that the command
// loads only when such a file comes, since loading OpenImageIO's dependency
// tree costs more than most renders.
#pragma once

#include <memory>
#include <string>

#include "image_file.h"

namespace cli {

// A failure when the library cannot open the file.
ReaderResult OpenWithOpenImageIO(const std::string& path);
// Whether the reader of the format the file's name gives takes the file;
// the library tries its other readers on a file it does not.
bool OpenImageIOReadsAsNamed(const std::string& path);
// A failure when the name is of no format the library writes.
WriterResult OpenImageIOWriterFor(const std::string& name);

// The library and OpenEXR's inside it decode on the calling thread.
void OpenImageIOUseOneThread();

}  // namespace cli
