#include "video/video_names.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "file_names.h"

namespace cli {
namespace {

// The containers of the field; an animated image (GIF, APNG, WebP) stays
// an image.
constexpr std::array<std::string_view, 20> kVideoExtensions{
    ".mp4", ".m4v", ".mov", ".qt",   ".mkv", ".webm", ".avi", ".mxf", ".mpg", ".mpeg",
    ".m2v", ".ts",  ".mts", ".m2ts", ".flv", ".ogv",  ".3gp", ".wmv", ".y4m", ".dv"};

}  // namespace

bool IsVideoName(const std::string& path) {
  const std::string extension = LowerCaseExtension(path);
  return std::find(kVideoExtensions.begin(), kVideoExtensions.end(), extension) !=
         kVideoExtensions.end();
}

}  // namespace cli
