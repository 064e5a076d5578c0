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

#include "byte_sinks.h"
#include "formats/png_file.h"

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
  const std::size_t rowBytes = frame.samples.size() / frame.header.height;
  std::size_t size = 0;
  for (auto _ : state) {
    cli::MemorySink sink;
    const std::unique_ptr<cli::ImageFileWriter> out = cli::MakePngWriter(threads);
    bool written = out->Open("frame.png", &sink, frame.header);
    for (int begin = 0; written && begin < frame.header.height; begin += 64) {
      const int end = std::min(frame.header.height, begin + 64);
      written = out->WriteRows(begin, end, frame.samples.data() + rowBytes * begin);
    }
    if (!written || !out->Close()) state.SkipWithError(out->Error().c_str());
    size = sink.Bytes().size();
  }
  state.counters["mib_per_s"] =
      benchmark::Counter(static_cast<double>(frame.samples.size()) / (1 << 20),
                         benchmark::Counter::kIsIterationInvariantRate);
  state.counters["kib"] = static_cast<double>(size) / 1024;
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
