// The versions of the image libraries the command reads and writes its own
// formats with, as each library reports it at run time.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct LibraryVersion {
  std::string name;     // "libpng"
  std::string version;  // "1.6.39"
};

// libpng, libtiff and OpenEXR, in that order.
std::vector<LibraryVersion> ImageLibraryVersions();

}  // namespace cli
