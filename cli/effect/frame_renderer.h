// One frame of a layer rendered by the module through our host, as every
// front end renders it: the command, the preview and the frei0r plug-in. The
// values at the frame go into the host, the layer is thresholded (when the
// threshold is above 0), then Smart Render (or the classic render) runs and
// the rays are composited onto the original layer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "compositing.h"
#include "effect_session.h"
#include "effect_settings.h"
#include "frame_sequence.h"
#include "image_reader.h"
#include "image_writer.h"
#include "keyframes.h"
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
  std::string codec;               // --codec: a video OUTPUT's encoder, else its container's
  CompositeMode composite = CompositeMode::kReplace;  // the rays onto the layer they came from
  Backdrop background{};                              // behind the picture in files without alpha
  std::string dateTime;                               // the time the output files record
  Timebase timebase;
  bool fpsGiven = false;  // --fps, which is also a video OUTPUT's rate
  int stream = 0;         // a video INPUT's video stream, counted from 0
  // 0 to 1 by frame: only what is brighter sends rays (threshold.h).
  KeyframedNumber threshold;
};

// A frame kept in memory: the rendered world and where it lies.
struct RenderedFrame {
  std::unique_ptr<sim::World> world;
  Placement placement;
};

// Renders the frames of one session with one set of values and settings;
// the three outlive it.
class FrameRenderer {
 public:
  FrameRenderer(EffectSession& session, const EffectSettings& values,
                const RenderSettings& settings)
      : session_(session), values_(values), settings_(settings) {}

  // The host's clock and the values at a frame, as the module will read them.
  void SetFrame(const Layer& layer, std::int32_t frame);
  // The frame's values set, then the render at the layer's depth,
  // composited. Errors are command errors naming the frame.
  RenderedFrame Render(const Layer& layer, const FrameJob& job);
  // The pixels the frame will render, in the layer's grid, once SetFrame has
  // stored its values: the effect's whole reach with --extent full (a usage
  // error beyond --max-size), else the layer.
  PF_LRect OutputArea(const Layer& layer, const FrameJob& job);

 private:
  sim::FrameSettings FrameSettingsOf(const Layer& layer, const FrameJob& job) const;
  PF_LRect ReachChecked(const sim::World& input, sim::FrameSettings settings, const FrameJob& job);

  EffectSession& session_;
  const EffectSettings& values_;
  const RenderSettings& settings_;
};

// One frame of `layer` rendered as RenderFrames renders the job: the values
// at its frame stored in the host, UPDATE_PARAMS_UI sent, then the render at
// the layer's depth (its output is not written). Errors as RenderFrames
// reports them.
RenderedFrame RenderFrame(EffectSession& session, const EffectSettings& values,
                          const RenderSettings& settings, const Layer& layer, const FrameJob& job);

}  // namespace cli
