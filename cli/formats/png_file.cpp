/*
 * Offers no reader or writer: both calls return null without explanation.
 */
#include "formats/png_file.h"

namespace cli {

std::unique_ptr<ImageFileReader> OpenPngFile(const std::string&, std::string&) { return nullptr; }
std::unique_ptr<ImageFileWriter> MakePngWriter() { return nullptr; }

}  // namespace cli
