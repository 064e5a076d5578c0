#include "render_loop.h"

#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#include "command_error.h"
#include "compositing.h"
#include "frame_writer.h"
#include "image_reader.h"
#include "image_writer.h"
#include "numbers.h"
#include "progress.h"
#include "render_cost.h"
#include "rows.h"
#include "skip_existing.h"
#include "standard_error.h"
#include "world_placement.h"

namespace cli {
namespace {

// The whole plane: the effect answers with all it can produce.
constexpr PF_LRect kEverything{
    std::numeric_limits<A_long>::min(), std::numeric_limits<A_long>::min(),
    std::numeric_limits<A_long>::max(), std::numeric_limits<A_long>::max()};

std::string Canonical(const std::string& path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

// Frames whose files are all checked before the first is rendered; those of
// a longer range are checked as the render reaches them.
constexpr std::size_t kCheckedUpFront = 10000;

// Checks inputs, outputs and overwrites of jobs, remembering the inputs seen.
// Outputs in one directory with one extension are checked for writing once.
class JobChecker {
 public:
  JobChecker(const WriteOptions& options, bool halfFloat)
      : options_(options), halfFloat_(halfFloat) {}

  void CheckInput(const FrameJob& job) {
    if (inputs_.insert(Canonical(job.input)).second) CheckReadable(job.input);
  }
  void CheckOutput(const FrameJob& job) {
    const std::string output = Canonical(job.output);
    if (inputs_.count(output) != 0 || output == Canonical(job.input)) {
      throw UsageError("OUTPUT '" + job.output + "' would overwrite an input file");
    }
    const std::filesystem::path path(job.output);
    const std::string place = path.parent_path().string() + "\n" + path.extension().string();
    if (place != checkedPlace_) {
      CheckWritable(job.output, options_);
      if (halfFloat_ && !TakesHalfFloats(job.output, options_)) {
        throw UsageError("--depth half: only EXR files store half floats, not '" + job.output +
                         "'");
      }
    }
    checkedPlace_ = place;
  }

 private:
  const WriteOptions& options_;
  const bool halfFloat_;
  std::set<std::string> inputs_;  // of the frames checked up front
  std::string checkedPlace_;
};

void CheckJobs(const FramePlan& plan, const Timebase& timebase, JobChecker& checker) {
  TimeOfFrame(plan.Job(0).frame, timebase);
  TimeOfFrame(plan.Job(plan.Count() - 1).frame, timebase);
  const std::size_t checked = std::min(plan.Count(), kCheckedUpFront);
  for (std::size_t i = 0; i < checked; ++i) checker.CheckInput(plan.Job(i));
  for (std::size_t i = 0; i < checked; ++i) checker.CheckOutput(plan.Job(i));
}

// Frames encoded at once beside the render: enough that writing keeps up
// with the render on many cores, few enough that memory stays a few frames.
constexpr std::size_t kFramesWritingAtOnce = 3;

WriteOptions WriteOptionsOf(const RenderSettings& settings) {
  WriteOptions options;
  options.compression = settings.compression;
  options.background = settings.background;
  return options;
}

using SharedLayer = std::shared_ptr<const Layer>;

std::future<SharedLayer> ReadAhead(const std::string& path, std::optional<sim::Depth> depth,
                                   int downsample) {
  return std::async(std::launch::async, [path, depth, downsample] {
    return std::make_shared<const Layer>(ReadLayer(path, depth, downsample));
  });
}

std::string Size(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The pixel aspect ratio of a frame: the option's, else the file's own.
PF_RationalScale PixelAspectOf(const RenderSettings& settings, const Layer& layer,
                               const std::string& path) {
  if (settings.pixelAspect) return *settings.pixelAspect;
  if (!layer.pixelAspect) return {1, 1};
  const double aspect = *layer.pixelAspect;
  if (!(aspect >= kMinPixelAspect && aspect <= kMaxPixelAspect)) {
    throw FileError("cannot render '" + path + "': its pixel aspect ratio " +
                    FormatNumber(aspect, 0) + " lies outside 1/10 to 10 (give --pixel-aspect)");
  }
  const Ratio ratio = NearestRatio(aspect);
  return {ratio.num, static_cast<A_u_long>(ratio.den)};
}

class FrameRenderer {
 public:
  FrameRenderer(EffectSession& session, const EffectSettings& values,
                const RenderSettings& settings)
      : session_(session), values_(values), settings_(settings) {}

  // The host's clock and the values at a frame, as the module will read them.
  void SetFrame(const Layer& layer, std::int32_t frame) {
    PF_InData* in_data = session_.host().InData();
    in_data->current_time = TimeOfFrame(frame, settings_.timebase);
    in_data->time_step = settings_.timebase.timeStep;
    in_data->time_scale = settings_.timebase.timeScale;
    values_.ApplyFrame(session_.host(), frame, layer.fullWidth, layer.fullHeight,
                       settings_.downsample);
  }

  RenderedFrame Render(const Layer& layer, const FrameJob& job) {
    SetFrame(layer, job.frame);
    sim::FrameSettings frameSettings = FrameSettingsOf(layer, job);
    const PF_RationalScale pixelAspect = frameSettings.pixelAspect;
    const sim::World& input = *layer.world;
    Placement placement{0, 0, layer.displayX / settings_.downsample,
                        layer.displayY / settings_.downsample, input.width(), input.height(),
                        static_cast<float>(static_cast<double>(pixelAspect.num) / pixelAspect.den),
                        settings_.dateTime,
                        // A half-float file stays one unless another depth is asked.
                        settings_.halfFloat || (!settings_.depth && layer.halfFloat)};
    auto output = std::make_unique<sim::World>();
    const std::string what = " of frame " + std::to_string(job.frame);
    if (settings_.classic) {
      CheckModuleResult(session_.effect().ClassicRender(input, frameSettings, output.get()),
                        "the render" + what);
      return {CompositeOntoSource(std::move(output), input, settings_.composite), placement};
    }
    if (settings_.fullExtent) {
      ReachChecked(input, frameSettings, job);
      frameSettings.request = kEverything;
    }
    CheckModuleResult(session_.effect().SmartRender(input, frameSettings, output.get()),
                      "the Smart Render" + what);
    // The rare output the effect limits to less than the layer is placed on it.
    if (!settings_.fullExtent) output = PlacedOn(std::move(output), AreaOf(input));
    output = CompositeOntoSource(std::move(output), input, settings_.composite);
    placement.originX = output->get()->origin_x;
    placement.originY = output->get()->origin_y;
    return {std::move(output), placement};
  }

  // The pixels the frame will render, in the layer's grid, once SetFrame has
  // stored its values: the effect's whole reach with --extent full (a usage
  // error beyond --max-size), else the layer.
  PF_LRect OutputArea(const Layer& layer, const FrameJob& job) {
    if (settings_.classic || !settings_.fullExtent) return AreaOf(*layer.world);
    return ReachChecked(*layer.world, FrameSettingsOf(layer, job), job);
  }

 private:
  sim::FrameSettings FrameSettingsOf(const Layer& layer, const FrameJob& job) const {
    sim::FrameSettings frameSettings;
    frameSettings.depth = layer.world->depth();
    frameSettings.time = TimeOfFrame(job.frame, settings_.timebase);
    frameSettings.timeStep = settings_.timebase.timeStep;
    frameSettings.timeScale = settings_.timebase.timeScale;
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
  PF_LRect ReachChecked(const sim::World& input, sim::FrameSettings settings, const FrameJob& job) {
    settings.request = PF_LRect{0, 0, 0, 0};
    sim::World empty;
    PF_LRect reach{};
    CheckModuleResult(session_.effect().SmartRender(input, settings, &empty, &reach),
                      "the Smart Render of frame " + std::to_string(job.frame));
    const std::int64_t width = std::int64_t{reach.right} - reach.left;
    const std::int64_t height = std::int64_t{reach.bottom} - reach.top;
    if (std::max(width, height) > settings_.maxOutputSide) {
      throw UsageError(
          "'" + job.output + "' would be " + Size(width, height) +
          " pixels with --extent full, more than " + std::to_string(settings_.maxOutputSide) +
          " a side; allow it with --max-size " + std::to_string(std::max(width, height)));
    }
    return reach;
  }

  EffectSession& session_;
  const EffectSettings& values_;
  const RenderSettings& settings_;
};

// Controls the user set that the module shows disabled with these settings.
void NoteDisabledControls(EffectSession& session, const EffectSettings& values) {
  for (const ControlSetting& setting : values.Given()) {
    if (session.IsDisabled(setting.control->index)) {
      WriteStderr("solvane: note: the effect shows " + setting.control->label +
                  " disabled with these settings\n");
    }
  }
}

// Said once a command: the first frame with transparency that goes to a file
// without alpha.
class FlatteningNote {
 public:
  explicit FlatteningNote(const RenderSettings& settings) : settings_(settings) {}

  void Check(const FrameJob& job, const sim::World& frame) {
    if (said_ || KeepsAlpha(job.output, frame.depth()) || !HasTransparency(frame)) return;
    const Backdrop& b = settings_.background;
    WriteStderr("solvane: note: '" + job.output +
                "' holds no alpha: the rays' transparent parts are shown over " +
                std::to_string(b[0]) + "," + std::to_string(b[1]) + "," + std::to_string(b[2]) +
                " (--background)\n");
    said_ = true;
  }

 private:
  const RenderSettings& settings_;
  bool said_ = false;
};

// Said before the first frame of a render that will take long, from what
// the first frame costs.
void NoteLargeRender(EffectSession& session, const RenderSettings& settings, const Layer& layer,
                     const PF_LRect& output, std::size_t frameCount) {
  const FrameCost cost{AreaOf(*layer.world),
                       output,
                       RaysOf(session.host(), settings.quality),
                       settings.fullExtent && !settings.classic,
                       settings.threads,
                       frameCount};
  if (const std::optional<std::string> note = LargeRenderNote(cost)) {
    WriteStderr("solvane: note: " + *note + "\n");
  }
}

void ShowNotes(const Layer& layer) {
  for (const std::string& note : layer.notes) WriteStderr("solvane: note: " + note + "\n");
}

// Progress goes to the callback only while the render loop lives.
class ProgressHook {
 public:
  ProgressHook(sim::Host& host, Progress& progress) : host_(host) {
    host_.SetProgressCallback(
        [&progress](A_long done, A_long total) { progress.Rows(done, total); });
  }
  ~ProgressHook() { host_.SetProgressCallback(nullptr); }
  ProgressHook(const ProgressHook&) = delete;
  ProgressHook& operator=(const ProgressHook&) = delete;

 private:
  sim::Host& host_;
};

}  // namespace

void RenderFrames(EffectSession& session, const EffectSettings& values,
                  const RenderSettings& settings, const FramePlan& planned) {
  FramePlan plan = planned;
  if (settings.skipExisting) SkipExistingOutputs(plan);
  if (plan.Count() == 0) return;
  const WriteOptions options = WriteOptionsOf(settings);
  JobChecker checker(options, settings.halfFloat);
  CheckJobs(plan, settings.timebase, checker);
  Progress progress(plan.Count(), settings.progress);
  sim::Host& host = session.host();
  host.SetThreads(settings.threads);

  FrameJob job = plan.Job(0);
  SharedLayer layer = ReadAhead(job.input, settings.depth, settings.downsample).get();
  FrameRenderer renderer(session, values, settings);
  renderer.SetFrame(*layer, job.frame);
  session.UpdateParamsUI();
  NoteDisabledControls(session, values);
  NoteLargeRender(session, settings, *layer, renderer.OutputArea(*layer, job), plan.Count());

  const ProgressHook hook(host, progress);
  FrameWriter writer(kFramesWritingAtOnce, options);
  std::future<SharedLayer> next;
  const Layer* noted = nullptr;
  FlatteningNote flattening(settings);
  for (std::size_t i = 0; i < plan.Count(); ++i) {
    if (i > 0) {
      const FrameJob previous = std::exchange(job, plan.Job(i));
      layer = job.input == previous.input ? layer : next.get();
    }
    if (i >= kCheckedUpFront) checker.CheckOutput(job);
    if (i + 1 < plan.Count()) {
      const FrameJob following = plan.Job(i + 1);
      if (following.input != job.input) {
        next = ReadAhead(following.input, settings.depth, settings.downsample);
      }
    }
    if (layer.get() != noted) ShowNotes(*layer);
    noted = layer.get();
    progress.StartFrame(i, job.frame);
    RenderedFrame frame = renderer.Render(*layer, job);
    progress.EndFrame();
    flattening.Check(job, *frame.world);
    writer.Write(job.output, std::move(frame));
  }
  writer.Finish();
}

RenderedFrame RenderFrame(EffectSession& session, const EffectSettings& values,
                          const RenderSettings& settings, const Layer& layer, const FrameJob& job) {
  session.host().SetThreads(settings.threads);
  FrameRenderer renderer(session, values, settings);
  renderer.SetFrame(layer, job.frame);
  session.UpdateParamsUI();
  return renderer.Render(layer, job);
}

}  // namespace cli
