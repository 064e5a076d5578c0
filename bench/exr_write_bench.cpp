// The EXR writer on a rendered frame: the file's samples read once, then
// written to memory through the writer as float and as half, on 1 to 8 of
// its threads (the command's --threads), in the bands the command hands
// over. Usage: exr_write_bench FRAME.exr... [benchmark flags]; render the
// frames first (`solvane render frame.png out.exr --depth 32`).
//
// Counters: mib_per_s of float samples handed over; kib, the file's size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/exr_file.h"
#include "formats/exr_threads.h"
#include "writer_bench.h"

namespace {

struct Frame {
  std::string name;
  bench::WriterFrame samples;
};

Frame Read(const std::string& path) {
  Frame frame{std::filesystem::path(path).filename().string(),
              bench::ReadRgba(cli::OpenExrFile(path), cli::SampleType::kFloat, path)};
  frame.samples.header.dateTime = "2024:02:29 13:14:15";
  return frame;
}

void Encode(benchmark::State& state, const Frame& frame, bool half, int threads) {
  cli::SetExrThreads(threads);
  cli::OutputHeader header = frame.samples.header;
  header.halfFloat = half;
  bench::TimeWrites(
      state, [] { return cli::MakeExrWriter(); }, frame.samples, header);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: exr_write_bench FRAME.exr... [benchmark flags]\n");
    return 2;
  }
  std::vector<Frame> frames;
  for (int i = 1; i < argc; ++i) frames.push_back(Read(argv[i]));
  for (const Frame& frame : frames) {
    for (const bool half : {false, true}) {
      const std::string name = "ExrWrite/" + frame.name + (half ? "/half" : "/float");
      for (const int threads : {1, 2, 4, 8}) {
        benchmark::RegisterBenchmark((name + "/threads:" + std::to_string(threads)).c_str(),
                                     [&frame, half, threads](benchmark::State& state) {
                                       Encode(state, frame, half, threads);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
