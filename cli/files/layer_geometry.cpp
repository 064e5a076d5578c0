/*
 * Maps file pixels to layer pixels: positions are taken from the display window's corner, turned
 * upright, then kept only at multiples of the downsampling factor. LayerPixel does all of this;
 * the row and column functions leave the orientation out and so hold for upright files alone.
 */
#include "layer_geometry.h"

#include <algorithm>

namespace cli {
namespace {

// Rounds toward positive infinity, for any sign of `value`.
std::int64_t CeilDiv(std::int64_t value, std::int64_t by) {
  // Division truncates toward zero, which already rounds a negative quotient up: -5 by 2 gives -2,
  // while 5 by 2 needs the added by - 1 to give 3.
  return value >= 0 ? (value + by - 1) / by : -((-value) / by);
}

}  // namespace

LayerGeometry::LayerGeometry(const ImageHeader& header, int downsample)
    : dataX_(header.x),
      dataY_(header.y),
      dataWidth_(header.width),
      dataHeight_(header.height),
      displayX_(header.fullX),
      displayY_(header.fullY),
      displayWidth_(header.fullWidth),
      displayHeight_(header.fullHeight),
      orientation_(header.orientation),
      downsample_(downsample) {
  if (orientation_ < 1 || orientation_ > 8) orientation_ = 1;
  // Readers that know no display window leave it empty: the data is the image.
  if (displayWidth_ <= 0 || displayHeight_ <= 0) {
    displayX_ = dataX_;
    displayY_ = dataY_;
    displayWidth_ = dataWidth_;
    displayHeight_ = dataHeight_;
  }
}

bool LayerGeometry::CropsData() const {
  return dataX_ < displayX_ || dataY_ < displayY_ ||
         dataX_ + dataWidth_ > displayX_ + displayWidth_ ||
         dataY_ + dataHeight_ > displayY_ + displayHeight_;
}

bool LayerGeometry::LayerPixel(std::int64_t x, std::int64_t y, std::int64_t& i,
                               std::int64_t& j) const {
  const std::int64_t dx = x - displayX_, dy = y - displayY_;
  if (dx < 0 || dy < 0 || dx >= displayWidth_ || dy >= displayHeight_) return false;
  const std::int64_t w = displayWidth_ - 1, h = displayHeight_ - 1;
  std::int64_t u = dx, v = dy;
  switch (orientation_) {
    case 2:
      u = w - dx;
      break;
    case 3:
      u = w - dx, v = h - dy;
      break;
    case 4:
      v = h - dy;
      break;
    case 5:
      u = dy, v = dx;
      break;
    case 6:
      // In a window 4 wide and 3 high, file pixel (0, 0) goes to (2, 0), the top right of the
      // upright 3 by 4 layer.
      u = h - dy, v = dx;
      break;
    case 7:
      u = h - dy, v = w - dx;
      break;
    case 8:
      u = dy, v = w - dx;
      break;
    default:
      break;
  }
  if (u % downsample_ != 0 || v % downsample_ != 0) return false;
  i = u / downsample_;
  j = v / downsample_;
  return true;
}

std::int64_t LayerGeometry::LayerRow(std::int64_t y) const {
  const std::int64_t dy = y - displayY_;
  if (dy < 0 || dy >= displayHeight_ || dy % downsample_ != 0) return -1;
  return dy / downsample_;
}

std::int64_t LayerGeometry::FirstLayerColumn() const {
  // Data starting 5 columns into the display window at downsample 2 gives layer column 3, which
  // samples display column 6.
  return std::max<std::int64_t>(0, CeilDiv(dataX_ - displayX_, downsample_));
}

std::int64_t LayerGeometry::EndLayerColumn() const {
  // Data wholly to the right of the display window puts this at or below the first column: an
  // empty range.
  return std::clamp<std::int64_t>(CeilDiv(dataX_ + dataWidth_ - displayX_, downsample_), 0,
                                  LayerWidth());
}

}  // namespace cli
