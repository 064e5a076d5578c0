/*
 * Works out which rectangle of the grid a world covers, and moves its pixels onto another
 * rectangle. PlacedOn takes ownership of the world and either hands it straight back or copies the
 * overlapping part, row by row, into a new one.
 */
#include "world_placement.h"

#include <cstdint>
#include <cstring>

#include "rects.h"
#include "rows.h"

namespace cli {

PF_LRect AreaOf(const sim::World& world) {
  const PF_EffectWorld& w = *world.get();
  // Right and bottom are exclusive: origin -20 and width 100 give -20 to 80. The sums are taken in
  // 64 bits, as overflow in a signed 32-bit sum is undefined.
  return {w.origin_x, w.origin_y, static_cast<A_long>(std::int64_t{w.origin_x} + w.width),
          static_cast<A_long>(std::int64_t{w.origin_y} + w.height)};
}

std::unique_ptr<sim::World> PlacedOn(std::unique_ptr<sim::World> world, const PF_LRect& area) {
  const PF_LRect from = AreaOf(*world);
  if (from.left == area.left && from.top == area.top && from.right == area.right &&
      from.bottom == area.bottom) {
    return world;
  }
  auto placed = std::make_unique<sim::World>(area.right - area.left, area.bottom - area.top,
                                             world->depth(), area.left, area.top);
  const PF_LRect common = sim::Intersection(from, area);
  // With no overlap the new world stays wholly transparent.
  if (sim::IsEmpty(common)) return placed;
  const std::size_t pixelBytes = sim::PixelBytes(world->depth());
  const std::size_t rowBytes = static_cast<std::size_t>(common.right - common.left) * pixelBytes;
  for (A_long y = common.top; y < common.bottom; ++y) {
    // Offsets are in bytes, and differ for the two worlds. With `from` starting at column -20 and
    // `area` at -50, the copy begins at column 0 of the source and column 30 of the target.
    const char* source = sim::RowOf<const char>(*world->get(), y - from.top) +
                         static_cast<std::ptrdiff_t>(common.left - from.left) * pixelBytes;
    char* target = sim::RowOf<char>(*placed->get(), y - area.top) +
                   static_cast<std::ptrdiff_t>(common.left - area.left) * pixelBytes;
    std::memcpy(target, source, rowBytes);
  }
  return placed;
}

}  // namespace cli
