/*
 * Draws a resolution-independent test picture by asking, for points inside each pixel, which shape
 * covers them. Draw maps the points of a pixel into the 480 x 270 design frame, and ShapeAt
 * answers with a colour or null, using InText and GlyphCell for the text. The hits become the
 * pixel's alpha and their mean its colour, which ToChannel converts to the world's depth. Nothing
 * is random, so equal arguments give the same picture.
 */
#include "test_frame.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "pixel_traits.h"

namespace bench {
namespace {

struct Rgb {
  double r, g, b;
};

constexpr Rgb kSun{1.0, 0.827, 0.353};
constexpr Rgb kFlare{1.0, 0.549, 0.227};
constexpr Rgb kTitle{0.498, 0.816, 1.0};
constexpr Rgb kCaption{1.0, 1.0, 1.0};

// Block glyphs of 5 x 7 cells whose pattern comes from a hash of their place:
// text-like detail without a font.
bool GlyphCell(uint64_t glyph, int column, int row) {
  uint64_t h = glyph * 0x9E3779B97F4A7C15u;
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9u;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBu;
  h ^= h >> 31;
  // The highest bit used is 6 * 5 + 4 = 34, well inside the 64-bit hash.
  return ((h >> (row * 5 + column)) & 1u) != 0;
}

// A line of `glyphs` glyphs centred at (cx, cy), cells of `cell` units.
bool InText(double x, double y, double cx, double cy, double cell, int glyphs, uint64_t seed) {
  // A glyph takes six cells, five drawn and one gap, and the last gap is dropped: 7 glyphs of
  // 3.2-unit cells are 7 * 19.2 - 3.2 = 131.2 wide.
  const double width = glyphs * 6.0 * cell - cell;
  const double left = cx - width / 2.0;
  const double top = cy - 3.5 * cell;
  if (x < left || y < top || x >= left + width || y >= top + 7.0 * cell) return false;
  const int column = static_cast<int>((x - left) / cell);
  const int row = static_cast<int>((y - top) / cell);
  if (column % 6 == 5) return false;  // the gap between glyphs
  return GlyphCell(seed + static_cast<uint64_t>(column / 6), column % 6, row);
}

// The colour at a point of the 480 x 270 frame (y down), or nothing.
const Rgb* ShapeAt(double x, double y) {
  const double dx = x - 240.0;
  const double dy = y - 120.0;
  const double r = std::sqrt(dx * dx + dy * dy);
  if (r < 34.0) return &kSun;
  if (r >= 48.0 && r < 62.0) {
    // y points down, so -dy makes angles run counter-clockwise. Adding 360 keeps them positive for
    // fmod: -80 becomes 280, which is 10 into its 30-degree turn and so lies on a flare.
    const double degrees = std::atan2(-dy, dx) * 180.0 / std::numbers::pi + 360.0;
    const double inTurn = std::fmod(degrees, 30.0);
    if (inTurn >= 5.0 && inTurn < 20.0) return &kFlare;
  }
  if (InText(x, y, 240.0, 224.0, 3.2, 7, 1)) return &kTitle;
  if (InText(x, y, 240.0, 252.0, 0.9, 40, 100)) return &kCaption;
  return nullptr;
}

template <typename Pixel>
typename PixelTraits<Pixel>::Channel ToChannel(double v) {
  using Traits = PixelTraits<Pixel>;
  if constexpr (std::is_floating_point_v<typename Traits::Channel>) {
    return static_cast<float>(v);
  } else {
    return static_cast<typename Traits::Channel>(std::lround(v * Traits::kMax));
  }
}

template <typename Pixel>
void Draw(sim::World& world) {
  constexpr int kSub = 4;
  const double scale = 270.0 / world.height();
  // Half the width by which the scaled frame exceeds 480 units. A 1080 x 1080 world gives (270 -
  // 480) / 2 = -105, so its left edge shows x = 105 and both sides are cropped.
  const double shiftX = (world.width() * scale - 480.0) / 2.0;
  for (A_long py = 0; py < world.height(); ++py) {
    for (A_long px = 0; px < world.width(); ++px) {
      double coverage = 0.0;
      Rgb sum{0.0, 0.0, 0.0};
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const double x = (px + (sx + 0.5) / kSub) * scale - shiftX;
          const double y = (py + (sy + 0.5) / kSub) * scale;
          if (const Rgb* c = ShapeAt(x, y)) {
            coverage += 1.0;
            sum = {sum.r + c->r, sum.g + c->g, sum.b + c->b};
          }
        }
      }
      // Skipping empty pixels also avoids dividing by zero below.
      if (coverage == 0.0) continue;
      // Colour is averaged over the hits alone, not all 16 points: 4 hits on the sun give alpha
      // 0.25 with the sun's full colour.
      world.At<Pixel>(px, py) = {
          ToChannel<Pixel>(coverage / (kSub * kSub)), ToChannel<Pixel>(sum.r / coverage),
          ToChannel<Pixel>(sum.g / coverage), ToChannel<Pixel>(sum.b / coverage)};
    }
  }
}

}  // namespace

sim::World MakeTestFrame(A_long width, A_long height, sim::Depth depth) {
  sim::World world(width, height, depth);
  sim::WithPixelType(depth, [&](auto pixel) { Draw<typename decltype(pixel)::type>(world); });
  return world;
}

}  // namespace bench
