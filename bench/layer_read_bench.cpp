// A file read into the layer as the command reads each frame of a sequence:
// ReadLayer at the file's own depth, with OpenEXR's threads (the
// command's --threads) at 1 to 15. Usage: layer_read_bench FILE...
// [benchmark flags]; render the files first (`solvane render frame.png
// in.exr --depth 32 --composite over`).
//
// Counters: mpixels_per_s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "formats/exr_threads.h"
#include "image_reader.h"

namespace {

void Read(benchmark::State& state, const std::string& path, int threads) {
  cli::SetExrThreads(threads);
  double pixels = 0;
  for (auto _ : state) {
    const cli::Layer layer = cli::ReadLayer(path, std::nullopt, 1);
    pixels = static_cast<double>(layer.world->width()) * layer.world->height();
  }
  state.counters["mpixels_per_s"] =
      benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: layer_read_bench FILE... [benchmark flags]\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    const std::string name = "ReadLayer/" + std::filesystem::path(path).filename().string();
    for (const int threads : {1, 4, 8, 15}) {
      benchmark::RegisterBenchmark(
          (name + "/threads:" + std::to_string(threads)).c_str(),
          [path, threads](benchmark::State& state) { Read(state, path, threads); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
