// One frame rendered through the module with our host's iterators and
// sub-pixel samplers wrapped, so that every ray the module's kernels walk is
// recorded: where its first sample lies, the step between samples and how
// many samples it takes. Counting calls makes the sample count exact.
#pragma once

#include <cstdint>
#include <vector>

#include "effect_driver.h"

namespace bench {

struct RecordedRay {
  PF_Fixed startX = 0, startY = 0;  // 16.16, in the input world's pixel grid
  PF_Fixed stepX = 0, stepY = 0;    // 0 for a ray of fewer than two samples
  int32_t samples = 0;
};

struct RecordedFrame {
  A_long width = 0, height = 0;   // of the output world
  std::vector<RecordedRay> rays;  // one per output pixel, row by row
  int64_t samples = 0;            // over all rays
};

// SMART_PRE_RENDER and SMART_RENDER of `layer`, the module's kernel run by
// the probe on all cores over the whole output world with samplers that only
// record (they answer transparent black). The host's records are restored
// before returning. One probe at a time. Throws std::runtime_error when the
// module reports an error, iterates other than the whole output world, or
// takes a sample that does not lie at start + k step.
RecordedFrame RecordRays(sim::Host& host, sim::Effect& effect, const sim::World& layer,
                         const sim::FrameSettings& settings);

}  // namespace bench
