// Writes a rendered world to an image file, replacing the file only once the
// new one is complete.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compositing.h"
#include "image_formats.h"
#include "replace_file.h"
#include "world.h"

namespace cli {

// Where the world lies: its first pixel's position in the layer's grid, the
// layer's corner in the input file's grid and the layer's size, all at the
// current resolution. Formats that can say so (EXR) record the layer as the
// display window and the world as the data window; others hold the pixels
// alone.
struct Placement {
  A_long originX = 0, originY = 0;
  A_long displayX = 0, displayY = 0;
  A_long layerWidth = 0, layerHeight = 0;
  float pixelAspect = 1.0f;  // recorded in the file's metadata
  std::string dateTime;      // "YYYY:MM:DD HH:MM:SS", for formats that record one
  bool halfFloat = false;    // a float world stored as halves where the format holds them
};

// How a file is written: the format's compression level (--compression),
// else its default, the library, and the backdrop of a format without alpha.
struct WriteOptions {
  std::optional<int> compression;
  ImageLibrary library = ImageLibrary::kFormatsOwn;
  Backdrop background{};
};

// Samples are written at the world's depth where the format holds it: 8 and
// 16-bit files take 8 and 16-bit worlds unchanged (16-bit scaled to 0..65535),
// EXR takes every depth as float, and a float world goes to the deepest
// integer samples of a format without float, clamped to 0..1. The file holds
// straight alpha, premultiplied for EXR; where the format or the layout has
// no alpha (JPEG), the picture over the opaque background, as `over` gives it.
void WriteImage(const std::string& path, const sim::World& world, const Placement& placement,
                const WriteOptions& options = {});

// The file WriteImage writes, complete and synced in its temporary file but
// not yet in place: Commit puts it there, and dropping it removes it.
std::unique_ptr<PendingFile> WriteTemporaryImage(const std::string& path, const sim::World& world,
                                                 const Placement& placement,
                                                 const WriteOptions& options = {});

// The bytes WriteImage would write to a file of that name, kept in memory; a
// file error for a format that writes only to files.
std::vector<unsigned char> EncodeImage(const std::string& name, const sim::World& world,
                                       const Placement& placement,
                                       const WriteOptions& options = {});

// Whether files of this name can store float samples as halves (EXR); a
// file error when the name is of no format the command writes.
bool TakesHalfFloats(const std::string& path, const WriteOptions& options = {});
// Whether files of this name keep a world's alpha; a file error when the name
// is of no format the command writes.
bool KeepsAlpha(const std::string& path, sim::Depth depth, const WriteOptions& options = {});

// Before a render: a file error if the path names no image format or lies in
// no directory; a usage error if the format has no such compression level.
void CheckWritable(const std::string& path, const WriteOptions& options = {});

}  // namespace cli
