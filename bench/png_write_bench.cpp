// The PNG writer on a rendered frame: the file's samples read once, then
// written to memory through the writer on 1 to 8 threads, in the bands the
// command hands over. Usage: png_write_bench RENDERED.png... [benchmark
// flags]; render the frames first (`solvane render frame.png out16.png
// --depth 16`).
//
// Counters: mib_per_s of samples; kib, the file's size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "formats/png_file.h"
#include "writer_bench.h"

namespace {

void Encode(benchmark::State& state, const bench::WriterFrame& frame, int threads) {
  bench::TimeWrites(
      state, [threads] { return cli::MakePngWriter(threads); }, frame, frame.header);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: png_write_bench RENDERED.png... [benchmark flags]\n");
    return 2;
  }
  std::vector<bench::WriterFrame> frames;
  for (int i = 1; i < argc; ++i) {
    frames.push_back(bench::ReadRgba(cli::OpenPngFile(argv[i]), std::nullopt, argv[i]));
  }
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const bench::WriterFrame& frame = frames[f];
    const std::string name = std::string("PngWrite/") + std::to_string(frame.header.height) + "p/" +
                             (frame.header.sampleType == cli::SampleType::k8 ? "8" : "16") +
                             "bit/" + std::to_string(f);
    for (const int threads : {1, 2, 3, 4, 8}) {
      benchmark::RegisterBenchmark(
          (name + "/threads:" + std::to_string(threads)).c_str(),
          [&frame, threads](benchmark::State& state) { Encode(state, frame, threads); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
