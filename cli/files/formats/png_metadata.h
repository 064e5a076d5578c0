// What OpenImageIO makes of a PNG's metadata chunks, as far as they reach
// the header the command reads: the orientation of an eXIf chunk, and text
// chunks that OpenImageIO turns into attributes of their own names (or, for
// XMP and "Raw profile type" exif, into the attributes they hold).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace cli {

// Whether a text chunk could set the orientation, the pixel aspect ratio or
// the image's name as OpenImageIO reads the file: such files are left to it.
bool TextSetsHeader(std::string_view key, std::string_view text);

// The Orientation tag (274) of an eXIf chunk: 1 when the data holds no such
// tag anywhere; nullopt when it holds one in any form but a single SHORT in
// the first directory, in order, which is all this reader takes.
std::optional<int> ExifOrientation(const unsigned char* data, std::size_t size);

}  // namespace cli
