// What a frame will cost before it is rendered, in the module's samples, and
// the note said before a render that costs far more than the same frame at
// layer extent would, or more than a fixed budget. Estimates, said as such.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "AE_Effect.h"
#include "host.h"

namespace cli {

// The settings a frame's samples depend on, as the module reads them.
struct RaySettings {
  double centerX = 0.0, centerY = 0.0;  // layer pixels at the current resolution
  double rayLength = 0.0;
  double density = 0.0;  // samples per layer pixel of ray: the module's by quality and Halo Alpha
};

// The values stored in the host for the frame about to render.
RaySettings RaysOf(sim::Host& host, PF_Quality quality);

// The module's samples for the pixels of `area` (layer pixels at the current
// resolution): per pixel its ray, |Ray Length| x 0.005 times its distance to
// the Center, times the density, plus two. Summed over a grid of cells, it
// lies within a fraction of a percent of the module's count wherever no ray
// is cut short by the layer's edges (more, where rays are).
double EstimatedSamples(const PF_LRect& area, const RaySettings& rays);

// Seconds for `samples` on `threads` (0: all cores): a rough estimate, from
// a rate measured on a machine of 15 shared cores.
double EstimatedSeconds(double samples, int threads);

// A frame about to render and what it is compared with.
struct FrameCost {
  PF_LRect layer;   // the layer's pixels at the current resolution
  PF_LRect output;  // the pixels the frame renders
  RaySettings rays;
  bool fullExtent;
  int threads;             // 0: all cores
  std::size_t frameCount;  // of the render
};

// Samples above which a frame is noted whatever its extent: about forty-five
// times the 1080p frame at the default settings.
constexpr double kSampleBudget = 1e10;

// "--extent full makes this frame 4800x2700 pixels and 15.6 times the
// layer's samples; expect about 12 s (a rough estimate)", without the
// leading "solvane: note: " and the newline: for a frame that costs more
// than ten times the layer's, or more than kSampleBudget; else empty.
std::optional<std::string> LargeRenderNote(const FrameCost& frame);

}  // namespace cli
