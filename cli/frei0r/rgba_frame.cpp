/*
 * Copies pixels between a packed frame and a world, changing only the order of the channels. In
 * both directions the world gives the size, so the frame must hold width times height pixels.
 */
#include "rgba_frame.h"

#include <cstddef>

#include "rows.h"

namespace cli::frei0r {

void CopyIntoWorld(const std::uint32_t* frame, sim::World& world) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(frame);
  const auto width = static_cast<std::size_t>(world.width());
  for (A_long y = 0; y < world.height(); ++y) {
    PF_Pixel* row = sim::RowOf<PF_Pixel>(*world.get(), y);
    // Four bytes a pixel and no padding: in a frame 100 pixels wide, row 2 starts at byte 800.
    const unsigned char* from = bytes + static_cast<std::size_t>(y) * width * 4;
    // PF_Pixel begins with alpha, so the bytes 10, 20, 30, 255 become {255, 10, 20, 30}.
    for (std::size_t x = 0; x < width; ++x, from += 4)
      row[x] = {from[3], from[0], from[1], from[2]};
  }
}

void CopyFromWorld(const sim::World& world, std::uint32_t* frame) {
  auto* bytes = reinterpret_cast<unsigned char*>(frame);
  const auto width = static_cast<std::size_t>(world.width());
  for (A_long y = 0; y < world.height(); ++y) {
    const PF_Pixel* row = sim::RowOf<const PF_Pixel>(*world.get(), y);
    unsigned char* to = bytes + static_cast<std::size_t>(y) * width * 4;
    for (std::size_t x = 0; x < width; ++x, to += 4) {
      to[0] = row[x].red;
      to[1] = row[x].green;
      to[2] = row[x].blue;
      to[3] = row[x].alpha;
    }
  }
}

}  // namespace cli::frei0r
