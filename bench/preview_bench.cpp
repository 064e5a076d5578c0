// Updates per second of the preview while the Center is dragged: the page's
// requests (one in flight at a time, as the page sends them) answered by the
// preview's server in process, each a render of a 1080p layer through the
// module and its PNG. A drag renders at draft quality and quarter resolution;
// the release renders at full resolution and high quality. The browser's own
// decoding and drawing of the PNG is not counted.
//
// Counters: updates_per_s; png_kib, the size of the last image sent.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "effect_session.h"
#include "image_writer.h"
#include "preview_request.h"
#include "preview_server.h"
#include "test_frame.h"

namespace {

// One server for every case, on the benchmarks' 1080p test layer.
struct Preview {
  Preview() {
    directory = std::filesystem::temp_directory_path() /
                ("solvane-preview-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    const std::string input = (directory / "frame.png").string();
    const sim::World frame = bench::MakeTestFrame(1920, 1080, sim::Depth::k8);
    cli::Placement placement;
    placement.layerWidth = frame.width();
    placement.layerHeight = frame.height();
    cli::WriteImage(input, frame, placement);
    session = std::make_unique<cli::EffectSession>(SOLVANE_MODULE_PATH);
    const std::vector<std::string> args = {input};
    setup = std::make_unique<cli::PreviewSetup>(
        cli::ParsePreviewCommandLine(args, session->controls()));
    server = std::make_unique<cli::PreviewServer>(*session, *setup);
  }
  ~Preview() {
    server.reset();
    std::filesystem::remove_all(directory);
  }

  std::filesystem::path directory;
  std::unique_ptr<cli::EffectSession> session;
  std::unique_ptr<cli::PreviewSetup> setup;
  std::unique_ptr<cli::PreviewServer> server;
};

Preview& ThePreview() {
  static Preview preview;
  return preview;
}

// The Center moves across the frame from one update to the next, as under a
// dragging pointer.
void Drag(benchmark::State& state, const char* settings) {
  Preview& preview = ThePreview();
  httplib::Client client("127.0.0.1", preview.server->Port());
  client.set_keep_alive(true);
  int step = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const int x = 200 + (step * 37) % 1500, y = 150 + (step * 23) % 800;
    ++step;
    const httplib::Result reply = client.Get("/render?center=" + std::to_string(x) + "," +
                                             std::to_string(y) + "&" + settings);
    if (!reply || reply->status != 200) {
      state.SkipWithError("the preview did not render");
      return;
    }
    bytes = reply->body.size();
  }
  state.counters["updates_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["png_kib"] = static_cast<double>(bytes) / 1024.0;
}

BENCHMARK_CAPTURE(Drag, 1080p / quarter / draft, "resolution=quarter&quality=draft")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Drag, 1080p / half / draft, "resolution=half&quality=draft")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Drag, 1080p / full / high, "resolution=full&quality=high")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
