#include "preview_renderer.h"

#include <cctype>
#include <cstdio>

#include "command_error.h"
#include "image_writer.h"
#include "preview_setup_json.h"
#include "render_options.h"

namespace cli {
namespace {

int StatusOf(const CommandError& error) {
  return error.status() == ExitStatus::kUsageError ? 400 : 500;
}

std::string Joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

PreviewReply PngReply(std::vector<unsigned char> png) {
  PreviewReply reply;
  reply.contentType = "image/png";
  reply.body.assign(png.begin(), png.end());
  return reply;
}

}  // namespace

// The cast to unsigned char keeps bytes above 127 from being negative, which isalnum does not
// allow. Encoding is by byte: a space becomes %20 and a UTF-8 "é" becomes %C3%A9.
std::string PercentEncoded(std::string_view text) {
  std::string encoded;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
      encoded += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", u);
      encoded += escape;
    }
  }
  return encoded;
}

PreviewRenderer::PreviewRenderer(EffectSession& session, const PreviewSetup& setup)
    : session_(session),
      setup_(setup),
      queue_([this] { session_.host().Interrupt(); }, [this] { session_.host().Resume(); }) {
  // Depth and stream come from the setup's initial query and stay fixed for later reads. The input
  // is read before the thread starts, so this needs no lock, and an error here leaves no thread to
  // join.
  const PreviewRequest initial(setup, session.controls(), setup.initial);
  depth_ = initial.Settings().depth;
  stream_ = initial.Settings().stream;
  if (setup.videoFrames) video_ = std::make_unique<VideoLayers>(setup.input, stream_);
  ReadInput(initial.Job());
  thread_ = std::thread([this] { Run(); });
}

PreviewRenderer::~PreviewRenderer() {
  // Stop makes Take return nothing, which ends Run; without it the join would wait forever. A job
  // already being handled is finished and answered first.
  queue_.Stop();
  thread_.join();
}

PreviewReply PreviewRenderer::Render(const PreviewQuery& query) {
  return Ask(PreviewJobKind::kPreview, query);
}
PreviewReply PreviewRenderer::Save(const PreviewQuery& query) {
  return Ask(PreviewJobKind::kSave, query);
}
PreviewReply PreviewRenderer::Input(const PreviewQuery& query) {
  return Ask(PreviewJobKind::kInput, query);
}

// The request is built for each kind, the input image included, as Run reads its frame job in
// every case. The call blocks until the render thread answers or the queue drops the job.
PreviewReply PreviewRenderer::Ask(PreviewJobKind kind, const PreviewQuery& query) {
  PreviewJob job{kind, std::nullopt, {}};
  try {
    job.request.emplace(setup_, session_.controls(), query);
  } catch (const CommandError& error) {
    return TextReply(StatusOf(error), error.what());
  }
  return queue_.Put(std::move(job)).get();
}

void PreviewRenderer::Run() {
  const sim::ScopedCurrentHost current(session_.host());
  while (std::optional<PreviewJob> job = queue_.Take()) {
    PreviewReply reply;
    try {
      CheckInput(job->request->Job());
      reply = Handle(*job);
      AddInputHeaders(reply);
    } catch (const CommandError& error) {
      // A render stopped for a newer preview is no failure.
      reply = queue_.Interrupted() ? TextReply(409, "superseded by a newer request")
                                   : TextReply(StatusOf(error), error.what());
    } catch (const std::bad_alloc&) {
      reply = TextReply(500, "out of memory");
    } catch (const std::exception& error) {
      reply = TextReply(500, error.what());
    }
    // After a failure the video is opened afresh for the next job: its
    // decoder may have died (a crash, a limit, a kill), which one failed
    // frame says, and a decoder started again then serves the next.
    if (reply.status >= 500) video_.reset();
    reply.headers.emplace_back("Cache-Control", "no-store");
    queue_.Finished();
    job->reply.set_value(std::move(reply));
  }
}

PreviewReply PreviewRenderer::Handle(const PreviewJob& job) {
  switch (job.kind) {
    case PreviewJobKind::kPreview:
      return RenderPreview(*job.request);
    case PreviewJobKind::kSave:
      return SaveRender(*job.request);
    case PreviewJobKind::kInput:
      return InputImage();
  }
  return TextReply(500, "unknown job");
}

PreviewReply PreviewRenderer::RenderPreview(const PreviewRequest& request) {
  const RenderSettings& settings = request.Settings();
  const Layer& layer = LayerAt(settings.downsample);
  const RenderedFrame frame =
      RenderFrame(session_, request.Values(), settings, layer, request.Job());
  const std::set<std::string> disabled = DisabledOptions();
  PreviewReply reply = PngReply(EncodeImage("preview.png", *frame.world, frame.placement));
  const Placement& at = frame.placement;
  reply.headers = {
      {"X-Solvane-Command", PercentEncoded(RenderCommandLine(request.RenderArgs(disabled)))},
      {"X-Solvane-Disabled", Joined(disabled)},
      {"X-Solvane-Animated",
       PercentEncoded(AnimatedValuesJson(request.Values(), settings.threshold, request.Job().frame,
                                         layer.fullWidth, layer.fullHeight))},
      {"X-Solvane-Frame", std::to_string(settings.downsample) + "," + std::to_string(at.originX) +
                              "," + std::to_string(at.originY) + "," +
                              std::to_string(at.layerWidth) + "," +
                              std::to_string(at.layerHeight)}};
  return reply;
}

PreviewReply PreviewRenderer::SaveRender(const PreviewRequest& request) {
  // The controls the module shows disabled with these values are left out of
  // the command line, as a user would leave them out.
  const Layer& layer = LayerAt(request.Settings().downsample);
  // A video is saved through a reader of its own, opened on the file as it
  // is now, so that every Save takes the audio from its start.
  std::optional<VideoLayers> video;
  if (setup_.videoFrames) video.emplace(setup_.input, stream_);
  FrameRenderer(session_, request.Values(), request.Settings())
      .SetFrame(layer, request.Job().frame);
  session_.UpdateParamsUI();
  const std::vector<std::string> args = request.RenderArgs(DisabledOptions());
  // The render command itself, given that line.
  const ParsedArguments parsed = ParseArguments(args, RenderOptionTable(session_.controls()));
  const EffectSettings values(session_.controls(), parsed);
  RenderFrames(session_, values, ParseRenderSettings(parsed),
               FramePlan(parsed.positionals[0], parsed.positionals[1], ParseFrames(parsed),
                         setup_.videoFrames),
               video ? &*video : nullptr);
  PreviewReply reply = TextReply(
      200, "Saved " + (SavesSequence(setup_) ? SaveTarget(setup_) : request.Job().output));
  reply.headers = {{"X-Solvane-Command", PercentEncoded(RenderCommandLine(args))}};
  return reply;
}

PreviewReply PreviewRenderer::InputImage() {
  // The job's check has already made the cache that of the frame asked for, so no request is
  // needed here.
  const Layer& layer = LayerAt(1);
  const sim::World& world = *layer.world;
  Placement placement;
  placement.layerWidth = world.width();
  placement.layerHeight = world.height();
  return PngReply(EncodeImage("input.png", world, placement));
}

void PreviewRenderer::AddInputHeaders(PreviewReply& reply) const {
  reply.headers.emplace_back("X-Solvane-Input-Read", std::to_string(inputReadAgain_));
  if (inputReadAgain_ == 0) return;
  reply.headers.emplace_back("X-Solvane-Note", PercentEncoded(inputNote_));
}

// Another frame of a sequence is read without a note; the same file
// changed, with one. A video is checked at every frame, and opened again
// when it changed or failed: its decoder would read neither the old file
// nor the new one.
void PreviewRenderer::CheckInput(const FrameJob& job) {
  const bool video = setup_.videoFrames.has_value();
  if (job.input != inputPath_) return ReadInput(job);
  const bool changed = IdentityOf(job.input) != inputRead_;
  if (video && (changed || !video_)) video_ = std::make_unique<VideoLayers>(job.input, stream_);
  if (!changed) {
    if (video && (job.frame != inputFrame_ || layers_.empty())) ReadInput(job);
    return;
  }
  ReadInput(job);
  ++inputReadAgain_;
  inputNote_ = job.input + " changed on disk and was read again (" + std::to_string(fullWidth_) +
               " x " + std::to_string(fullHeight_) + ")";
}

// The identity first: a change while the file is read is seen at the next
// check.
void PreviewRenderer::ReadInput(const FrameJob& job) {
  inputRead_ = IdentityOf(job.input);
  inputPath_ = job.input;
  inputFrame_ = job.frame;
  // Drops the reduced layers as well, which came from the earlier content. The full layer is then
  // read at once, so a file that cannot be decoded fails here and the full size is known.
  layers_.clear();
  const Layer& layer = LayerAt(1);
  fullWidth_ = layer.fullWidth;
  fullHeight_ = layer.fullHeight;
}

const Layer& PreviewRenderer::LayerAt(int downsample) {
  auto found = layers_.find(downsample);
  if (found == layers_.end()) {
    found = layers_
                .emplace(downsample, video_ ? VideoFrameAt(downsample)
                                            : ReadLayer(inputPath_, depth_, downsample))
                .first;
  }
  return found->second;
}

// The page says which frame failed: the video's own message names the file.
Layer PreviewRenderer::VideoFrameAt(int downsample) {
  try {
    return video_->Read(inputFrame_, depth_, downsample);
  } catch (const CommandError& error) {
    throw FileError("frame " + std::to_string(inputFrame_) + " failed: " + error.what());
  }
}

std::set<std::string> PreviewRenderer::DisabledOptions() const {
  std::set<std::string> disabled;
  for (const Control& control : session_.controls()) {
    if (session_.IsDisabled(control.index)) disabled.insert(control.option);
  }
  return disabled;
}

}  // namespace cli
