#include "formats/tiff_file.h"

namespace cli {

std::unique_ptr<ImageFileReader> OpenTiffFile(const std::string&, std::string&) { return nullptr; }
std::unique_ptr<ImageFileWriter> MakeTiffWriter() { return nullptr; }

}  // namespace cli
