/*
 * Turns one layer and one frame job into a rendered world and its placement. Render stores the
 * frame's clock and values in the host, builds the frame settings, thresholds the layer when
 * asked, then runs the classic or the Smart Render and composites the result onto the layer as it
 * was before thresholding. OutputArea answers with the area alone, and shares the size-checked
 * reach query with Render. It does not store the frame's values itself, so SetFrame must have run
 * for the same frame first.
 */
#include "frame_renderer.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "command_error.h"
#include "numbers.h"
#include "threshold.h"
#include "world_placement.h"

namespace cli {
namespace {

// The whole plane: the effect answers with all it can produce.
constexpr PF_LRect kEverything{
    std::numeric_limits<A_long>::min(), std::numeric_limits<A_long>::min(),
    std::numeric_limits<A_long>::max(), std::numeric_limits<A_long>::max()};

std::string Size(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The pixel aspect ratio of a frame: the option's, else the file's own.
PF_RationalScale PixelAspectOf(const RenderSettings& settings, const Layer& layer,
                               const std::string& path) {
  if (settings.pixelAspect) return *settings.pixelAspect;
  if (!layer.pixelAspect) return {1, 1};
  const double aspect = *layer.pixelAspect;
  // Written as a negated range so that NaN, which fails both comparisons, is refused too. An
  // aspect given as an option has returned above and is not checked here.
  if (!(aspect >= kMinPixelAspect && aspect <= kMaxPixelAspect)) {
    throw FileError("cannot render '" + path + "': its pixel aspect ratio " +
                    FormatNumber(aspect, 0) + " lies outside 1/10 to 10 (give --pixel-aspect)");
  }
  const Ratio ratio = NearestRatio(aspect);
  return {ratio.num, static_cast<A_u_long>(ratio.den)};
}

// A video frame's own time, else the frame's at the command's rate.
ClockTime ClockTimeOf(const Layer& layer, std::int32_t frame, const Timebase& timebase) {
  if (layer.time) return *layer.time;
  return {TimeOfFrame(frame, timebase), timebase.timeStep, timebase.timeScale};
}

}  // namespace

void FrameRenderer::SetFrame(const Layer& layer, std::int32_t frame) {
  const ClockTime time = ClockTimeOf(layer, frame, settings_.timebase);
  session_.host().SetTime(time.time, time.timeStep, time.timeScale);
  // The full-resolution size goes in beside the downsample factor because point defaults are
  // percentages of the full layer: 50% of 1920 is 960, handed on as 480 at downsample 2.
  values_.ApplyFrame(session_.host(), frame, layer.fullWidth, layer.fullHeight,
                     settings_.downsample);
}

RenderedFrame FrameRenderer::Render(const Layer& layer, const FrameJob& job) {
  SetFrame(layer, job.frame);
  sim::FrameSettings frameSettings = FrameSettingsOf(layer, job);
  const PF_RationalScale pixelAspect = frameSettings.pixelAspect;
  const sim::World& source = *layer.world;
  // Only what is brighter than the threshold sends rays; at 0 the module
  // reads the layer itself, so that every output stays as it was.
  const double threshold = settings_.threshold.At(job.frame);
  std::optional<sim::World> thresholded;
  if (threshold > 0.0) thresholded = ThresholdedLayer(source, threshold);
  const sim::World& input = thresholded ? *thresholded : source;
  // The ratio is divided as doubles, since 10/11 in integers would give 0 rather than about 0.909.
  // The origin 0, 0 stands for the classic render; the Smart Render path overwrites it below.
  Placement placement{0, 0, layer.displayX / settings_.downsample,
                      layer.displayY / settings_.downsample, input.width(), input.height(),
                      static_cast<float>(static_cast<double>(pixelAspect.num) / pixelAspect.den),
                      settings_.dateTime,
                      // A half-float file stays one unless another depth is asked.
                      settings_.halfFloat || (!settings_.depth && layer.halfFloat)};
  auto output = std::make_unique<sim::World>();
  const std::string what = " of frame " + std::to_string(job.frame);
  if (settings_.classic) {
    // Returns from this branch, so the full extent setting has no effect on a classic render.
    CheckModuleResult(session_.effect().ClassicRender(input, frameSettings, output.get()),
                      "the render" + what);
    return {CompositeOntoSource(std::move(output), source, settings_.composite), placement};
  }
  if (settings_.fullExtent) {
    // Called only for its error: an output beyond the limit is refused before the costly render.
    // It takes the settings by value, so its empty request does not reach the render below.
    ReachChecked(input, frameSettings, job);
    frameSettings.request = kEverything;
  }
  CheckModuleResult(session_.effect().SmartRender(input, frameSettings, output.get()),
                    "the Smart Render" + what);
  // The rare output the effect limits to less than the layer is placed on it.
  if (!settings_.fullExtent) output = PlacedOn(std::move(output), AreaOf(input));
  // Composited onto source, not input, or pixels below the threshold would be missing from the
  // picture.
  output = CompositeOntoSource(std::move(output), source, settings_.composite);
  // Read only now, because placing and compositing may each have replaced the output world.
  placement.originX = output->get()->origin_x;
  placement.originY = output->get()->origin_y;
  return {std::move(output), placement};
}

PF_LRect FrameRenderer::OutputArea(const Layer& layer, const FrameJob& job) {
  if (settings_.classic || !settings_.fullExtent) return AreaOf(*layer.world);
  return ReachChecked(*layer.world, FrameSettingsOf(layer, job), job);
}

sim::FrameSettings FrameRenderer::FrameSettingsOf(const Layer& layer, const FrameJob& job) const {
  sim::FrameSettings frameSettings;
  frameSettings.depth = layer.world->depth();
  const PF_RationalScale downsample{1, static_cast<A_u_long>(settings_.downsample)};
  frameSettings.downsampleX = downsample;
  frameSettings.downsampleY = downsample;
  frameSettings.pixelAspect = PixelAspectOf(settings_, layer, job.input);
  frameSettings.quality = settings_.quality;
  frameSettings.fullWidth = layer.fullWidth;
  frameSettings.fullHeight = layer.fullHeight;
  return frameSettings;
}

// Asked with an empty request, the effect says how far its output reaches
// without rendering a pixel.
PF_LRect FrameRenderer::ReachChecked(const sim::World& input, sim::FrameSettings settings,
                                     const FrameJob& job) {
  settings.request = PF_LRect{0, 0, 0, 0};
  sim::World empty;
  PF_LRect reach{};
  CheckModuleResult(session_.effect().SmartRender(input, settings, &empty, &reach),
                    "the Smart Render of frame " + std::to_string(job.frame));
  // Widened to 64 bits before subtracting, as a reach across the whole 32-bit range is 4294967295
  // wide and would overflow.
  const std::int64_t width = std::int64_t{reach.right} - reach.left;
  const std::int64_t height = std::int64_t{reach.bottom} - reach.top;
  // A side equal to the limit passes: with 8192, a side of 8193 is refused and the message
  // suggests 8193, the smallest limit that lets it through.
  if (std::max(width, height) > settings_.maxOutputSide) {
    throw UsageError(
        "'" + job.output + "' would be " + Size(width, height) +
        " pixels with --extent full, more than " + std::to_string(settings_.maxOutputSide) +
        " a side; allow it with --max-size " + std::to_string(std::max(width, height)));
  }
  return reach;
}

RenderedFrame RenderFrame(EffectSession& session, const EffectSettings& values,
                          const RenderSettings& settings, const Layer& layer, const FrameJob& job) {
  session.host().SetThreads(settings.threads);
  FrameRenderer renderer(session, values, settings);
  // Render stores these values again, but UpdateParamsUI runs before it and must already find this
  // frame's values in the host.
  renderer.SetFrame(layer, job.frame);
  session.UpdateParamsUI();
  return renderer.Render(layer, job);
}

}  // namespace cli
