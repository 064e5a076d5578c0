// Headers the image library trusts too far, checked before it opens the file.
// OpenEXR allocates each attribute of a header at the size the file declares
// before reading it, so that a file of a few hundred bytes can make it take
// gigabytes, and the library ends the process on an EXR channel of a sample
// type it does not know; its BMP reader reads out of bounds decoding RLE
// pixels that are not 4 or 8 bits; its JPEG reader copies Photoshop metadata
// by the sizes it claims, past the end of its segment. libpng allocates and
// clears each chunk at the size it claims, gigabytes for a file of a few
// kilobytes, with no more than a warning that it is too large.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "image_file.h"

namespace cli {

class HeaderCheck {
 public:
  // False, with Error() saying why, when the file at `path` cannot be read
  // safely; true also for a file of another format, or whose header the
  // library finds malformed by itself.
  bool Passes(const std::string& path);
  const std::string& Error() const { return failure_.Why(); }

 private:
  bool ExrSafe(std::ifstream& in, std::int64_t length);
  bool KnownSampleTypes(std::ifstream& in, std::int64_t end);
  bool BmpSafe(std::ifstream& in);
  bool JpegSafe(std::ifstream& in);
  bool PhotoshopSafe(const std::vector<unsigned char>& segment);
  bool PngSafe(std::ifstream& in, std::int64_t length);

  FailureNote failure_;
};

}  // namespace cli
