/*
 * Asks each library for its version through its own call and brings the answers, text or numbers,
 * to plain strings.
 */
#include "formats/library_versions.h"

#include <OpenEXR/openexr_base.h>
#include <png.h>
#include <tiffio.h>

#include <string_view>

namespace cli {
namespace {

// libtiff says "LIBTIFF, Version 4.5.0" and its copyright on the lines after.
std::string TiffVersion() {
  std::string_view text = TIFFGetVersion();
  // Without a line break, find gives npos and the whole text is kept.
  text = text.substr(0, text.find('\n'));
  constexpr std::string_view kVersion = "Version ";
  const std::size_t at = text.find(kVersion);
  // In "LIBTIFF, Version 4.5.0" the match is at 9 and 8 characters long, so "4.5.0" is left from
  // 17.
  return std::string(at == std::string_view::npos ? text : text.substr(at + kVersion.size()));
}

std::string ExrVersion() {
  int major = 0, minor = 0, patch = 0;
  const char* extra = nullptr;
  exr_get_library_version(&major, &minor, &patch, &extra);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) +
         (extra ? extra : "");
}

}  // namespace

std::vector<LibraryVersion> ImageLibraryVersions() {
  return {{"libpng", png_get_libpng_ver(nullptr)},
          {"libtiff", TiffVersion()},
          {"OpenEXR", ExrVersion()}};
}

}  // namespace cli
