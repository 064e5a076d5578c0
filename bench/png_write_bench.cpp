// The PNG writer on a rendered frame: the file's samples read once, then
// written to memory through the writer on 1 to 8 threads, in the bands the
// command hands over. Usage: png_write_bench RENDERED.png... [benchmark
// flags]; render the frames first (`solvane render frame.png out16.png
// --depth 16`).
//
// Counters: mib_per_s of samples; kib, the file's size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formats/png_file.h"
#include "writer_timing.h"

namespace {

struct Frame {
  cli::OutputHeader header;
  std::vector<unsigned char> samples;
};

Frame Read(const std::string& path) {
  const cli::ReaderResult in = cli::OpenPngFile(path);
  if (!in || !*in) throw std::runtime_error("cannot read '" + path + "' " + in.Error());
  const cli::ImageHeader& h = in->Header();
  Frame frame;
  frame.header.width = h.width;
  frame.header.height = h.height;
  frame.header.sampleType = h.sampleType;
  frame.samples.resize(static_cast<std::size_t>(h.width) * h.height * 4 *
                       cli::SampleBytes(h.sampleType));
  if (h.channels != 4 || !in->ReadRows(0, h.height, 4, h.sampleType, frame.samples.data())) {
    throw std::runtime_error("'" + path + "' is no RGBA PNG");
  }
  return frame;
}

void Encode(benchmark::State& state, const Frame& frame, int threads) {
  bench::TimeWrites(
      state, [threads] { return cli::MakePngWriter(threads); }, frame.header, frame.samples.data(),
      frame.samples.size() / static_cast<std::size_t>(frame.header.height));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: png_write_bench RENDERED.png... [benchmark flags]\n");
    return 2;
  }
  std::vector<Frame> frames;
  for (int i = 1; i < argc; ++i) frames.push_back(Read(argv[i]));
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const Frame& frame = frames[f];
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
