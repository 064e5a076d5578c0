// frei0r's RGBA8888 frames, bytes red, green, blue, alpha in memory with
// straight alpha, rows of exactly `width` pixels, to and from our host's
// 8-bit worlds.
#pragma once

#include <cstdint>

#include "world.h"

namespace cli::frei0r {

// The frame's pixels into `world` (8-bit, of the frame's size).
void CopyIntoWorld(const std::uint32_t* frame, sim::World& world);
// The world's pixels (8-bit) into a frame of its size.
void CopyFromWorld(const sim::World& world, std::uint32_t* frame);

}  // namespace cli::frei0r
