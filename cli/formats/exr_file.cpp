/*
 * Answers null for both reader and writer, leaving the error untouched.
 */
#include "formats/exr_file.h"

namespace cli {

std::unique_ptr<ImageFileReader> OpenExrFile(const std::string&, std::string&) { return nullptr; }
std::unique_ptr<ImageFileWriter> MakeExrWriter() { return nullptr; }

}  // namespace cli
