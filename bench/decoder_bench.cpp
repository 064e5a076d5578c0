// The cost of reading through the decoder process: a 4K (3840x2160) RGBA
// 8-bit PNG and JPEG read whole by OpenImageIO in the decoder, as the
// command reads such files, against the same library in this process. The
// difference is the price of the isolation: the samples cross a socket.
//
// Counters: mpixels_per_s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/openimageio_file.h"
#include "image_formats.h"
#include "image_writer.h"
#include "test_frame.h"

namespace {

constexpr int kWidth = 3840, kHeight = 2160;

// One file of each format for every case, removed at exit.
struct Files {
  Files() {
    directory = std::filesystem::temp_directory_path() /
                ("solvane-decoder-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    const sim::World frame = bench::MakeTestFrame(kWidth, kHeight, sim::Depth::k8);
    cli::Placement placement;
    placement.layerWidth = frame.width();
    placement.layerHeight = frame.height();
    for (const char* name : {"frame.png", "frame.jpg"}) {
      cli::WriteImage((directory / name).string(), frame, placement);
    }
  }
  ~Files() { std::filesystem::remove_all(directory); }
  std::string Path(const char* name) const { return (directory / name).string(); }
  std::filesystem::path directory;
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

void ReadWhole(benchmark::State& state, cli::ImageFileReader& reader) {
  const cli::ImageHeader& header = reader.Header();
  const int band = cli::BandRows(header);
  std::vector<unsigned char> samples(static_cast<std::size_t>(header.width) * header.channels *
                                     band);
  for (int begin = 0; begin < header.height; begin += band) {
    if (!reader.ReadRows(begin, std::min(header.height, begin + band), header.channels,
                         cli::SampleType::k8, samples.data())) {
      state.SkipWithError(reader.Error().c_str());
      return;
    }
  }
  benchmark::DoNotOptimize(samples.data());
}

void BM_Read(benchmark::State& state, bool isolated, const char* name) {
  const std::string path = TheFiles().Path(name);
  for (auto _ : state) {
    const cli::ReaderResult reader = isolated
                                         ? cli::OpenImageFile(path, cli::ImageLibrary::kOpenImageIO)
                                         : cli::OpenWithOpenImageIO(path);
    if (!reader) {
      state.SkipWithError(reader.Error().c_str());
      return;
    }
    ReadWhole(state, **reader);
  }
  state.counters["mpixels_per_s"] = benchmark::Counter(
      static_cast<double>(kWidth) * kHeight / 1e6 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_Read, png_in_decoder, true, "frame.png")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Read, png_in_process, false, "frame.png")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Read, jpeg_in_decoder, true, "frame.jpg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Read, jpeg_in_process, false, "frame.jpg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
