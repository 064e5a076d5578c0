// A world moved onto a larger area of the layer's pixel grid.
#pragma once

#include <memory>

#include "world.h"

namespace cli {

// `world` on a world covering `area` (in the grid its origin_x/origin_y
// place it in), cleared to transparent where it does not reach and cut where
// it reaches beyond; `world` itself when it covers exactly `area`.
std::unique_ptr<sim::World> PlacedOn(std::unique_ptr<sim::World> world, const PF_LRect& area);

// The area a world covers in the layer's grid.
PF_LRect AreaOf(const sim::World& world);

}  // namespace cli
