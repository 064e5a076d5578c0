// OpenImageIO's reading of a file, done in the decoder process: the
// command's side of it behind the image file interface. A file that ends
// the decoder (the library crashed, was killed or exceeded a limit) fails
// as "the image library failed on this file"; the next file is read by a
// fresh decoder.
#pragma once

#include <string>

#include "image_file.h"

namespace cli {

// What a decoder that ended on the file leaves as its reader's error.
extern const char* const kDecoderFailed;

// Whether the reader of the format the file's name gives takes it; a
// failure when the decoder cannot tell.
sim::Result<bool> IsolatedReadsAsNamed(const std::string& path);
// A failure when the library cannot open the file.
ReaderResult OpenIsolated(const std::string& path);

}  // namespace cli
