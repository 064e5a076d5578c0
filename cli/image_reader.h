// Reads an image file into a world of the host, as the layer of one render.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "world.h"

namespace cli {

struct Layer {
  std::unique_ptr<sim::World> world;      // at the current resolution, straight alpha
  A_long fullWidth = 0, fullHeight = 0;   // the file's size: the layer at full resolution
  sim::Depth fileDepth = sim::Depth::k8;  // 8 and 16-bit files, float for all others
};

// The file's pixels at `depth` (by default the file's own), straight alpha:
// premultiplied files (EXR, TIFF with associated alpha) are divided by
// alpha, a file without alpha is opaque and a grey file sets red, green and
// blue alike. At 1/downsample resolution, pixel (i, j) is file pixel
// (downsample x i, downsample x j) and the size is rounded up. A file error
// names the file.
Layer ReadLayer(const std::string& path, std::optional<sim::Depth> depth, int downsample);

// Before a render: a file error, with the system's reason, if the path names
// no file this process can read.
void CheckReadable(const std::string& path);

}  // namespace cli
