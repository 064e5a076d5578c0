#include "render_loop.h"

#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include "command_error.h"
#include "formats/exr_threads.h"
#include "frame_budget.h"
#include "frame_writer.h"
#include "image_reader.h"
#include "image_writer.h"
#include "progress.h"
#include "quoted_text.h"
#include "render_cost.h"
#include "render_options.h"
#include "replace_file.h"
#include "skip_existing.h"
#include "standard_error.h"
#include "video/video_audio_source.h"
#include "video/video_containers.h"
#include "video/video_output.h"
#include "world_placement.h"

namespace cli {
namespace {

std::string Canonical(const std::string& path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

// A file made and removed where the output goes, as the render makes its
// own: a folder that takes none (read-only, or on a file system that takes
// no files) is said before the first frame renders.
void CheckFolderTakesFiles(const std::string& output) {
  PendingFile probe(output);
  probe.Open();
}

// Positions of a plan whose files are all checked before the first frame is
// rendered; those of a longer range are checked as the render reaches them.
constexpr std::size_t kCheckedUpFront = 10000;

// Checks inputs, outputs and overwrites of jobs, remembering the inputs seen.
// Outputs in one directory with one extension are checked for writing once.
class JobChecker {
 public:
  JobChecker(const WriteOptions& options, const VideoOutputOptions& video, bool halfFloat)
      : options_(options), video_(video), halfFloat_(halfFloat) {}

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
      const bool video = IsVideoOutput(job.output);
      if (video) {
        CheckVideoWritable(job.output, video_);
      } else {
        if (!video_.codec.empty()) {
          throw UsageError("--codec: " + QuotedPath(job.output) + " is no video file (" +
                           VideoExtensionList() + ")");
        }
        CheckWritable(job.output, options_);
      }
      CheckFolderTakesFiles(job.output);
      if (halfFloat_ && (video || !TakesHalfFloats(job.output, options_))) {
        throw UsageError("--depth half: only EXR files store half floats, not '" + job.output +
                         "'");
      }
    }
    checkedPlace_ = place;
  }

 private:
  const WriteOptions& options_;
  const VideoOutputOptions& video_;
  const bool halfFloat_;
  std::set<std::string> inputs_;  // of the frames checked up front
  std::string checkedPlace_;
};

void CheckJobs(const FramePlan& plan, const FramesToRender& frames, const Timebase& timebase,
               JobChecker& checker) {
  TimeOfFrame(plan.Job(0).frame, timebase);
  TimeOfFrame(plan.Job(plan.Count() - 1).frame, timebase);
  std::vector<std::size_t> checked;
  for (std::size_t i = 0; i < std::min(plan.Count(), kCheckedUpFront); ++i) {
    if (frames.Renders(i)) checked.push_back(i);
  }
  for (const std::size_t i : checked) checker.CheckInput(plan.Job(i));
  for (const std::size_t i : checked) checker.CheckOutput(plan.Job(i));
}

// Frames held at once: the layer rendered, the next one read ahead, the
// frame being rendered and those written beside the render. Enough that
// reading and writing keep up with the render on many cores, few enough
// that memory stays a few frames above a one-frame render's.
constexpr std::size_t kFramesHeld = 4;

WriteOptions WriteOptionsOf(const RenderSettings& settings) {
  WriteOptions options;
  options.compression = settings.compression;
  options.background = settings.background;
  return options;
}

// A video OUTPUT of a video source keeps the source's rate and timing
// unless --fps gives another.
VideoOutputOptions VideoOptionsFor(const RenderSettings& settings, VideoLayers* source) {
  VideoOutputOptions options = VideoOptionsOf(settings);
  if (source && !settings.fpsGiven) {
    const VideoFormat& format = source->Video().Format();
    if (format.frameRate.num > 0 && format.frameRate.den > 0) options.frameRate = format.frameRate;
    // Each frame at its own time: a variable rate is kept, and the audio with it.
    options.timeBase = {1, format.timeBase.den};
  }
  return options;
}

using SharedLayer = std::shared_ptr<const Layer>;

// A layer read, freed before its share of the budget.
struct HeldLayer {
  FrameBudget::Share share;
  Layer layer;
};

// The job's layer, read on a thread of its own once the budget has a frame
// free: its file, or its frame of the video.
std::future<SharedLayer> ReadAhead(FrameBudget& budget, const FrameJob& job, VideoLayers* video,
                                   std::optional<sim::Depth> depth, int downsample) {
  return std::async(
      std::launch::async, [&budget, path = job.input, frame = job.frame, video, depth, downsample] {
        auto held = std::make_shared<HeldLayer>();
        held->share = budget.Take();
        held->layer =
            video ? video->Read(frame, depth, downsample) : ReadLayer(path, depth, downsample);
        return SharedLayer(held, &held->layer);
      });
}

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
    if (said_ || KeepsAlphaOf(job, frame) || !HasTransparency(frame)) return;
    const Backdrop& b = settings_.background;
    WriteStderr("solvane: note: '" + job.output +
                "' holds no alpha: the rays' transparent parts are shown over " +
                std::to_string(b[0]) + "," + std::to_string(b[1]) + "," + std::to_string(b[2]) +
                " (--background)\n");
    said_ = true;
  }

 private:
  bool KeepsAlphaOf(const FrameJob& job, const sim::World& frame) const {
    return IsVideoOutput(job.output) ? VideoKeepsAlpha(job.output, VideoOptionsOf(settings_))
                                     : KeepsAlpha(job.output, frame.depth());
  }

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

PF_LRect Union(const PF_LRect& a, const PF_LRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// The area a frame will cover: the output area, and the layer too where the
// rays are composited onto it beyond the layer.
PF_LRect FrameArea(const PF_LRect& output, const Layer& layer, const RenderSettings& settings) {
  if (settings.composite == CompositeMode::kReplace || !settings.fullExtent) return output;
  return Union(output, AreaOf(*layer.world));
}

// The area every frame of a video covers. With --extent full the rays
// reach differently from frame to frame, and a video's frames have one size:
// each frame is placed on the union of all their reaches, asked of the
// effect before any is rendered, so that no frame is refused halfway.
PF_LRect VideoArea(FrameRenderer& renderer, const FramePlan& plan, const FramesToRender& frames,
                   const Layer& layer, const RenderSettings& settings, const PF_LRect& first) {
  PF_LRect area = FrameArea(first, layer, settings);
  if (!settings.fullExtent || settings.classic) return area;
  for (std::size_t i = 0; i < plan.Count(); ++i) {
    if (!frames.Renders(i)) continue;
    const FrameJob job = plan.Job(i);
    renderer.SetFrame(layer, job.frame);
    area = Union(area, FrameArea(renderer.OutputArea(layer, job), layer, settings));
  }
  const std::int64_t width = std::int64_t{area.right} - area.left;
  const std::int64_t height = std::int64_t{area.bottom} - area.top;
  if (std::max(width, height) > settings.maxOutputSide) {
    throw UsageError(QuotedPath(plan.Job(0).output) + " would be " + std::to_string(width) + "x" +
                     std::to_string(height) +
                     " pixels with --extent full, its frames' reach together, more than " +
                     std::to_string(settings.maxOutputSide) + " a side; allow it with --max-size " +
                     std::to_string(std::max(width, height)));
  }
  return area;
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
                  const RenderSettings& settings, const FramePlan& plan, VideoLayers* source) {
  FramesToRender frames(plan, settings.skipExisting);
  const std::size_t first = frames.From(0);
  if (first == plan.Count()) {
    frames.NoteSkipped();
    return;
  }
  const WriteOptions options = WriteOptionsOf(settings);
  const VideoOutputOptions videoOptions = VideoOptionsFor(settings, source);
  JobChecker checker(options, videoOptions, settings.halfFloat);
  CheckJobs(plan, frames, settings.timebase, checker);
  Progress progress(plan.Count(), settings.progress);
  sim::Host& host = session.host();
  host.SetThreads(settings.threads);
  // A file's blocks are compressed and decompressed on the render's threads.
  SetExrThreads(settings.threads > 0 ? settings.threads
                                     : static_cast<int>(std::thread::hardware_concurrency()));

  FrameBudget budget(kFramesHeld);
  FrameJob job = plan.Job(first);
  SharedLayer layer = ReadAhead(budget, job, source, settings.depth, settings.downsample).get();
  FrameRenderer renderer(session, values, settings);
  renderer.SetFrame(*layer, job.frame);
  session.UpdateParamsUI();
  NoteDisabledControls(session, values);
  const PF_LRect output = renderer.OutputArea(*layer, job);
  NoteLargeRender(session, settings, *layer, output, plan.Count());

  const ProgressHook hook(host, progress);
  // A video OUTPUT takes every frame of the plan, and a video source's audio
  // from the first frame rendered on; one frame waits for the encoder while
  // it encodes the one before, so that the encoder's own frames fit beside
  // (bench/video-throughput).
  std::optional<VideoAudioSource> audio;
  if (source && !source->Video().AudioStreams().empty()) {
    const ClockTime start = layer->time.value_or(ClockTime{});
    audio.emplace(source->Video(), Rational{start.time, start.timeScale});
  }
  std::optional<VideoOutput> video;
  PF_LRect videoArea{};
  if (IsVideoOutput(job.output)) {
    video.emplace(job.output, videoOptions, 1, audio ? &*audio : nullptr);
    // What the encoder, the muxer or the folder refuse is said before the
    // first frame, not after it.
    videoArea = VideoArea(renderer, plan, frames, *layer, settings, output);
    video->Prepare(videoArea.right - videoArea.left, videoArea.bottom - videoArea.top,
                   layer->world->depth());
  }
  FrameWriter writer(budget.Frames(), options);
  std::future<SharedLayer> next;
  const Layer* noted = nullptr;
  FlatteningNote flattening(settings);
  for (std::size_t i = first, after; i < plan.Count(); i = after) {
    if (i > first) {
      const FrameJob previous = std::exchange(job, plan.Job(i));
      layer = job.input == previous.input && !source ? layer : next.get();
    }
    if (i >= kCheckedUpFront) checker.CheckOutput(job);
    after = frames.From(i + 1);
    if (after < plan.Count()) {
      const FrameJob following = plan.Job(after);
      if (following.input != job.input || source) {
        next = ReadAhead(budget, following, source, settings.depth, settings.downsample);
      }
    }
    if (layer.get() != noted) ShowNotes(*layer);
    noted = layer.get();
    FrameBudget::Share share = budget.Take();
    progress.StartFrame(i, job.frame);
    RenderedFrame frame = renderer.Render(*layer, job);
    progress.EndFrame();
    flattening.Check(job, *frame.world);
    if (video) {
      const std::optional<ClockTime> time = layer->time;
      video->Write(PlacedOn(std::move(frame.world), videoArea),
                   time ? std::optional(Rational{time->time, time->timeScale}) : std::nullopt);
    } else {
      writer.Write(job.output, std::move(frame), std::move(share));
    }
  }
  if (video) video->Finish();
  writer.Finish();
  frames.NoteSkipped();
}

}  // namespace cli
