// The threshold before the rays on a 1080p test frame at every depth: the
// copy of the layer the module reads, its alpha ramped by luminance, made on
// one thread as the front ends make it before each render.
//
// Counters: mpixels_per_s.
#include <benchmark/benchmark.h>

#include "test_frame.h"
#include "threshold.h"

namespace {

void Threshold(benchmark::State& state, sim::Depth depth) {
  const sim::World frame = bench::MakeTestFrame(1920, 1080, depth);
  for (auto _ : state) {
    sim::World out = cli::ThresholdedLayer(frame, 0.5);
    benchmark::DoNotOptimize(out.Bytes().data());
  }
  state.counters["mpixels_per_s"] = benchmark::Counter(
      static_cast<double>(frame.width()) * frame.height() * state.iterations() / 1e6,
      benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(Threshold, 8bit, sim::Depth::k8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Threshold, 16bit, sim::Depth::k16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Threshold, float, sim::Depth::kFloat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
