// Reads an image file into a world of the host, as the layer of one render.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AE_Effect.h"
#include "image_formats.h"
#include "world.h"

namespace cli {

// A time on the host's clock: `time` in units of 1/timeScale, frames
// timeStep apart.
struct ClockTime {
  A_long time = 0, timeStep = 1;
  A_u_long timeScale = 1;
};

struct Layer {
  std::unique_ptr<sim::World> world;      // at the current resolution, straight alpha
  A_long fullWidth = 0, fullHeight = 0;   // the layer at full resolution
  A_long displayX = 0, displayY = 0;      // the display window's corner in the file
  sim::Depth fileDepth = sim::Depth::k8;  // 8 and 16-bit files, float for all others
  bool halfFloat = false;                 // the file stores its float samples as halves
  std::optional<double> pixelAspect;      // the file's own, upright, when it states one
  std::vector<std::string> notes;         // for the user: what the layer leaves out
  std::optional<ClockTime> time;          // a video frame's own; a still's is its frame's
};

// The most pixels a layer or a file's data window may have: 16384 x 16384,
// 4 GiB as a float world. Checked before anything is allocated.
constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 28;

// The file's pixels at `depth` (by default the file's own), straight alpha.
// The layer is the file's display window, data outside the data window
// transparent, turned upright by the file's orientation. Premultiplied files
// (EXR, TIFF with associated alpha) have their colour channels divided by
// alpha; only a channel the file marks as alpha is alpha, and a file without
// one is opaque; a grey file sets red, green and blue alike. At 1/downsample
// resolution, pixel (i, j) is upright pixel (downsample x i, downsample x j)
// and the size is rounded up. A file error names the file: also one the
// library reads only with errors (truncated), one too large, and one that
// is no regular file. The first image of a file of several is read, with a
// note saying so. PNG, TIFF and EXR are read through their own libraries
// unless `library` asks for OpenImageIO, which reads them alike.
Layer ReadLayer(const std::string& path, std::optional<sim::Depth> depth, int downsample,
                ImageLibrary library = ImageLibrary::kFormatsOwn);

// The image of an open reader as ReadLayer makes it, `path` naming the file
// in errors.
Layer LayerOf(ImageFileReader& in, const std::string& path, std::optional<sim::Depth> depth,
              int downsample);

// Before a render: a file error, with the system's reason, if the path names
// no regular file this process can read. FIFOs and devices are refused,
// since reading them need not end.
void CheckReadable(const std::string& path);

}  // namespace cli
