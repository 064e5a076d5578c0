// The one thread that renders for the preview, with the command's session:
// the queue's jobs in turn, through the render command's own code, so that
// the page shows what `solvane render` writes.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "effect_session.h"
#include "file_identity.h"
#include "image_reader.h"
#include "preview_queue.h"
#include "preview_request.h"
#include "video/video_layers.h"

namespace cli {

class PreviewRenderer {
 public:
  // Reads the input at full resolution (a file error at once), then starts
  // the thread, on which the session's host is current. The session and the
  // setup outlive the renderer, and nothing else uses the session meanwhile.
  PreviewRenderer(EffectSession& session, const PreviewSetup& setup);
  ~PreviewRenderer();  // answers what waits 503 and joins the thread
  PreviewRenderer(const PreviewRenderer&) = delete;
  PreviewRenderer& operator=(const PreviewRenderer&) = delete;

  // The input file's size: the layer at full resolution, as last read.
  A_long FullWidth() const { return fullWidth_; }
  A_long FullHeight() const { return fullHeight_; }

  // For the server's threads; each waits for its answer. An invalid query
  // is answered 400 with the command line's message before it is queued,
  // so it changes nothing.
  //
  // The render as a PNG, with headers X-Solvane-Command (the `solvane
  // render` line of the full-resolution render, percent-encoded),
  // X-Solvane-Disabled (the options of the controls the module shows
  // disabled), X-Solvane-Animated (the keyframed controls' values at the
  // frame, as JSON, percent-encoded) and X-Solvane-Frame (downsample, then the image's origin in
  // the layer and the layer's size at that resolution: "4,0,0,120,68").
  //
  // Each job is of a frame, "frame" in the query (the setup's first frame
  // unless given); the module's time and the keyframed values are that
  // frame's, and with a sequence input its file is read, with a video its
  // frame. Before each job
  // the frame's input file is checked on disk: one missing or unreadable is
  // the same file error for every job; one changed (identity, size or
  // modification time) is read again. Every answer of a job done has
  // X-Solvane-Input-Read, how many times the input has been read again, and
  // from the first time on X-Solvane-Note, saying so (percent-encoded).
  PreviewReply Render(const PreviewQuery& query);
  // Writes the full-resolution render to the setup's output as `solvane
  // render` does, with the line's arguments: every frame of a sequence
  // output, else the frame asked for.
  PreviewReply Save(const PreviewQuery& query);
  // The input layer of the frame asked for at full resolution as a PNG.
  PreviewReply Input(const PreviewQuery& query);

 private:
  PreviewReply Ask(PreviewJobKind kind, const PreviewQuery& query);
  void Run();
  PreviewReply Handle(const PreviewJob& job);
  PreviewReply RenderPreview(const PreviewRequest& request);
  PreviewReply SaveRender(const PreviewRequest& request);
  PreviewReply InputImage();
  void CheckInput(const FrameJob& job);
  void AddInputHeaders(PreviewReply& reply) const;
  void ReadInput(const FrameJob& job);
  const Layer& LayerAt(int downsample);
  Layer VideoFrameAt(int downsample);
  std::set<std::string> DisabledOptions() const;

  EffectSession& session_;
  const PreviewSetup& setup_;
  std::optional<sim::Depth> depth_;
  std::atomic<A_long> fullWidth_ = 0, fullHeight_ = 0;
  // Used on the thread only, once it runs: the layers read, by downsample,
  // from the input file of the last frame shown as it was when checked last.
  std::map<int, Layer> layers_;
  std::string inputPath_;
  std::int32_t inputFrame_ = 0;         // the frame shown, of a video
  std::unique_ptr<VideoLayers> video_;  // a video INPUT, open
  int stream_ = 0;
  FileIdentity inputRead_;
  int inputReadAgain_ = 0;
  std::string inputNote_;  // why, once read again
  PreviewQueue queue_;
  std::thread thread_;
};

// Every byte but letters, digits and -_.~ as %XX, as the page's
// decodeURIComponent reads it.
std::string PercentEncoded(std::string_view text);

}  // namespace cli
