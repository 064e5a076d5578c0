// Where a file's pixels lie in the layer: the layer is the file's display
// window, with the data window placed in it, turned upright by the file's
// orientation (the EXIF codes 1 to 8) and point-sampled at 1/downsample
// resolution. Positions are in 64 bits: a file may claim any int corner.
#pragma once

#include <cstdint>

#include "image_file.h"

namespace cli {

class LayerGeometry {
 public:
  LayerGeometry(const ImageHeader& header, int downsample);

  int Orientation() const { return orientation_; }
  bool Upright() const { return orientation_ == 1; }
  // The display window's size upright, at full resolution.
  std::int64_t FullWidth() const { return swapped() ? displayHeight_ : displayWidth_; }
  std::int64_t FullHeight() const { return swapped() ? displayWidth_ : displayHeight_; }
  std::int64_t LayerWidth() const { return (FullWidth() + downsample_ - 1) / downsample_; }
  std::int64_t LayerHeight() const { return (FullHeight() + downsample_ - 1) / downsample_; }
  // True when part of the data window lies outside the display window.
  bool CropsData() const;

  // The layer pixel that file pixel (x, y) of the data window becomes, or
  // false when it lies outside the display window or between the samples
  // of a lower resolution.
  bool LayerPixel(std::int64_t x, std::int64_t y, std::int64_t& i, std::int64_t& j) const;

  // Upright files, by rows: the layer row of data row y (or -1), and the
  // layer columns [first, end) that data row holds, the first at data
  // column FirstColumn() and each next one `downsample` columns on.
  std::int64_t LayerRow(std::int64_t y) const;
  std::int64_t FirstLayerColumn() const;
  std::int64_t EndLayerColumn() const;
  std::int64_t FirstColumn() const { return displayX_ + FirstLayerColumn() * downsample_ - dataX_; }

 private:
  bool swapped() const { return orientation_ >= 5; }

  std::int64_t dataX_, dataY_, dataWidth_, dataHeight_;
  std::int64_t displayX_, displayY_, displayWidth_, displayHeight_;
  int orientation_;
  int downsample_;
};

}  // namespace cli
