// Renders the frames of one command: each layer read, handed to the module
// through our host with Smart Render (or the classic render) and written.
// For a sequence the next frame is read and the last one written while the
// module renders.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compositing.h"
#include "effect_controls.h"
#include "effect_session.h"
#include "effect_settings.h"
#include "frame_sequence.h"
#include "image_reader.h"
#include "image_writer.h"
#include "world.h"

namespace cli {

// Pixel aspect ratios the command renders: the effect's work grows with the
// ratio, and real pixels lie well inside this range.
constexpr double kMinPixelAspect = 0.1, kMaxPixelAspect = 10.0;
// Render threads at most.
constexpr int kMaxThreads = 1024;
// The default largest side of an output that extends beyond its layer.
constexpr std::int64_t kDefaultMaxOutputSide = 8192;

struct RenderSettings {
  std::optional<sim::Depth> depth;  // empty: each input file's own depth
  bool halfFloat = false;           // --depth half: a float render stored as halves (EXR)
  PF_Quality quality = PF_Quality_HI;
  int downsample = 1;                           // the layer at 1/downsample resolution
  std::optional<PF_RationalScale> pixelAspect;  // empty: each file's own, else 1/1
  bool fullExtent = false;                      // the effect's whole max_result_rect, not the layer
  std::int64_t maxOutputSide = kDefaultMaxOutputSide;  // for --extent full
  bool classic = false;            // RENDER instead of SMART_PRE_RENDER and SMART_RENDER
  int threads = 0;                 // 0: all cores
  bool progress = false;           // progress lines also when stderr is no terminal
  bool skipExisting = false;       // frames whose OUTPUT file exists are not rendered again
  std::optional<int> compression;  // the output format's level, else its default
  CompositeMode composite = CompositeMode::kReplace;  // the rays onto the layer they came from
  Backdrop background{};                              // behind the picture in files without alpha
  std::string dateTime;                               // the time the output files record
  Timebase timebase;
};

// Checks the jobs before anything is rendered: inputs exist, outputs can be
// written, none overwrites an input and every frame's time fits the clock
// (a very long range: its first frames, the others as they come). Then sends
// UPDATE_PARAMS_UI and renders. Errors are command errors; frames written
// before one stay. With skipExisting the frames whose OUTPUT exists are
// dropped first, and nothing is read or checked for them.
void RenderFrames(EffectSession& session, const EffectSettings& values,
                  const RenderSettings& settings, const FramePlan& plan);

// A frame kept in memory: the rendered world and where it lies.
struct RenderedFrame {
  std::unique_ptr<sim::World> world;
  Placement placement;
};

// One frame of `layer` rendered as RenderFrames renders the job: the values
// at its frame stored in the host, UPDATE_PARAMS_UI sent, then the render at
// the layer's depth (its output is not written). Errors as RenderFrames
// reports them.
RenderedFrame RenderFrame(EffectSession& session, const EffectSettings& values,
                          const RenderSettings& settings, const Layer& layer, const FrameJob& job);

}  // namespace cli
