// The layer the whole-frame benchmarks render: what a compositor feeds a
// light-ray effect, a bright sun with a ring of flares above lines of text on
// transparency, with soft edges so that Halo Alpha has work.
#pragma once

#include "world.h"

namespace bench {

// The same picture at every size: drawn in a 480 x 270 frame scaled to
// `height`, centred horizontally. Straight alpha, 4 x 4 samples per pixel.
sim::World MakeTestFrame(A_long width, A_long height, sim::Depth depth);

}  // namespace bench
