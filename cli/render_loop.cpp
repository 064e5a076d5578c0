#include "render_loop.h"

#include <cstring>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <set>

#include "command_error.h"
#include "image_reader.h"
#include "image_writer.h"
#include "progress.h"
#include "quiet_stderr.h"
#include "skip_existing.h"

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

void CheckJobs(const std::vector<FrameJob>& jobs, const Timebase& timebase) {
  std::set<std::string> inputs;
  for (const FrameJob& job : jobs) {
    TimeOfFrame(job.frame, timebase);
    if (inputs.insert(Canonical(job.input)).second) CheckReadable(job.input);
  }
  for (const FrameJob& job : jobs) {
    if (inputs.count(Canonical(job.output)) != 0) {
      throw UsageError("OUTPUT '" + job.output + "' would overwrite an input file");
    }
    CheckWritable(job.output);
  }
}

using SharedLayer = std::shared_ptr<const Layer>;

std::future<SharedLayer> ReadAhead(const std::string& path, std::optional<sim::Depth> depth,
                                   int downsample) {
  return std::async(std::launch::async, [path, depth, downsample] {
    return std::make_shared<const Layer>(ReadLayer(path, depth, downsample));
  });
}

// The rendered world placed on a cleared world of the layer's size, for the
// rare output the effect limits to less than the layer.
std::unique_ptr<sim::World> OnLayer(std::unique_ptr<sim::World> rendered, A_long width,
                                    A_long height) {
  const PF_EffectWorld& from = *rendered->get();
  if (from.origin_x == 0 && from.origin_y == 0 && from.width == width && from.height == height) {
    return rendered;
  }
  auto placed = std::make_unique<sim::World>(width, height, rendered->depth());
  PF_EffectWorld& to = *placed->get();
  const std::size_t pixelBytes = sim::PixelBytes(rendered->depth());
  for (A_long y = std::max<A_long>(0, from.origin_y);
       y < std::min<std::int64_t>(height, std::int64_t{from.origin_y} + from.height); ++y) {
    const A_long left = std::max<A_long>(0, from.origin_x);
    const auto right = static_cast<A_long>(
        std::min<std::int64_t>(width, std::int64_t{from.origin_x} + from.width));
    if (left >= right) break;
    const char* source = reinterpret_cast<const char*>(from.data) +
                         static_cast<std::ptrdiff_t>(y - from.origin_y) * from.rowbytes +
                         static_cast<std::ptrdiff_t>(left - from.origin_x) * pixelBytes;
    char* target = reinterpret_cast<char*>(to.data) + static_cast<std::ptrdiff_t>(y) * to.rowbytes +
                   static_cast<std::ptrdiff_t>(left) * pixelBytes;
    std::memcpy(target, source, static_cast<std::size_t>(right - left) * pixelBytes);
  }
  return placed;
}

struct Rendered {
  std::unique_ptr<sim::World> world;
  Placement placement;
};

class FrameRenderer {
 public:
  FrameRenderer(EffectSession& session, const EffectSettings& values,
                const RenderSettings& settings, sim::Depth depth)
      : session_(session), values_(values), settings_(settings), depth_(depth) {}

  // The host's clock and the values at a frame, as the module will read them.
  void SetFrame(const Layer& layer, std::int32_t frame) {
    PF_InData* in_data = session_.host().InData();
    in_data->current_time = TimeOfFrame(frame, settings_.timebase);
    in_data->time_step = settings_.timebase.timeStep;
    in_data->time_scale = settings_.timebase.timeScale;
    values_.ApplyFrame(session_.host(), frame, layer.fullWidth, layer.fullHeight,
                       settings_.downsample);
  }

  Rendered Render(const Layer& layer, std::int32_t frame) {
    SetFrame(layer, frame);
    sim::FrameSettings frameSettings;
    frameSettings.depth = depth_;
    frameSettings.time = TimeOfFrame(frame, settings_.timebase);
    frameSettings.timeStep = settings_.timebase.timeStep;
    frameSettings.timeScale = settings_.timebase.timeScale;
    const PF_RationalScale downsample{1, static_cast<A_u_long>(settings_.downsample)};
    frameSettings.downsampleX = downsample;
    frameSettings.downsampleY = downsample;
    frameSettings.pixelAspect = settings_.pixelAspect;
    frameSettings.quality = settings_.quality;
    frameSettings.fullWidth = layer.fullWidth;
    frameSettings.fullHeight = layer.fullHeight;
    if (settings_.fullExtent) frameSettings.request = kEverything;

    const sim::World& input = *layer.world;
    auto output = std::make_unique<sim::World>();
    const std::string what = " of frame " + std::to_string(frame);
    if (settings_.classic) {
      CheckModuleResult(session_.effect().ClassicRender(input, frameSettings, output.get()),
                        "the render" + what);
      return {std::move(output), {0, 0, input.width(), input.height(), PixelAspect()}};
    }
    CheckModuleResult(session_.effect().SmartRender(input, frameSettings, output.get()),
                      "the Smart Render" + what);
    if (!settings_.fullExtent) output = OnLayer(std::move(output), input.width(), input.height());
    const PF_EffectWorld& world = *output->get();
    return {std::move(output),
            {world.origin_x, world.origin_y, input.width(), input.height(), PixelAspect()}};
  }

 private:
  float PixelAspect() const {
    return static_cast<float>(static_cast<double>(settings_.pixelAspect.num) /
                              static_cast<double>(settings_.pixelAspect.den));
  }

  EffectSession& session_;
  const EffectSettings& values_;
  const RenderSettings& settings_;
  sim::Depth depth_;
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
                  const RenderSettings& settings, const std::vector<FrameJob>& planned) {
  const std::vector<FrameJob> jobs = settings.skipExisting ? SkipExistingOutputs(planned) : planned;
  if (jobs.empty()) return;
  CheckJobs(jobs, settings.timebase);
  Progress progress(jobs.size());
  sim::Host& host = session.host();
  host.SetThreads(settings.threads);

  SharedLayer layer = ReadAhead(jobs.front().input, settings.depth, settings.downsample).get();
  const sim::Depth depth = settings.depth.value_or(layer->fileDepth);
  FrameRenderer renderer(session, values, settings, depth);
  renderer.SetFrame(*layer, jobs.front().frame);
  session.UpdateParamsUI();
  NoteDisabledControls(session, values);

  const ProgressHook hook(host, progress);
  std::future<void> writing;
  std::future<SharedLayer> next;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (i > 0) layer = jobs[i].input == jobs[i - 1].input ? layer : next.get();
    if (i + 1 < jobs.size() && jobs[i + 1].input != jobs[i].input) {
      next = ReadAhead(jobs[i + 1].input, depth, settings.downsample);
    }
    progress.StartFrame(i, jobs[i].frame);
    Rendered rendered = renderer.Render(*layer, jobs[i].frame);
    if (writing.valid()) writing.get();
    writing = std::async(std::launch::async, [path = jobs[i].output, frame = std::move(rendered)] {
      WriteImage(path, *frame.world, frame.placement);
    });
  }
  writing.get();
}

}  // namespace cli
