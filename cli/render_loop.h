// Renders the frames of one command: each layer read, handed to the module
// through our host with Smart Render (or the classic render) and written.
// For a sequence the next frame is read and the last one written while the
// module renders.
#pragma once

#include <optional>
#include <vector>

#include "effect_controls.h"
#include "effect_session.h"
#include "effect_settings.h"
#include "frame_sequence.h"
#include "world.h"

namespace cli {

struct RenderSettings {
  std::optional<sim::Depth> depth;  // empty: the first input file's depth
  PF_Quality quality = PF_Quality_HI;
  int downsample = 1;  // the layer at 1/downsample resolution
  PF_RationalScale pixelAspect{1, 1};
  bool fullExtent = false;    // the effect's whole max_result_rect, not the layer
  bool classic = false;       // RENDER instead of SMART_PRE_RENDER and SMART_RENDER
  int threads = 0;            // 0: all cores
  bool skipExisting = false;  // frames whose OUTPUT file exists are not rendered again
  Timebase timebase;
};

// Checks every job before anything is rendered: inputs exist, outputs can be
// written, none overwrites an input and every frame's time fits the clock.
// Then sends UPDATE_PARAMS_UI and renders. Errors are command errors; frames
// written before one stay. With skipExisting the jobs whose OUTPUT exists are
// dropped first, and nothing is read or checked for them.
void RenderFrames(EffectSession& session, const EffectSettings& values,
                  const RenderSettings& settings, const std::vector<FrameJob>& jobs);

}  // namespace cli
