// The cost of reading a video through the decoder process: a 1080p,
// 100-frame H.264 clip decoded to RGBA frames in the decoder and sent over
// its socket, as the command reads a video, against the same reader in
// this process and against ffmpeg itself decoding to raw RGBA.
//
// Counters: frames_per_s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "video/ffmpeg_video_reader.h"
#include "video/isolated_video.h"
#include "video/video_layers.h"

namespace {

constexpr int kFrames = 100;

// The clip, made once by ffmpeg and removed at exit.
struct Clip {
  Clip() {
    directory = std::filesystem::temp_directory_path() /
                ("solvane-video-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    path = (directory / "clip.mp4").string();
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25 -frames:v " +
        std::to_string(kFrames) + " -c:v libx264 -pix_fmt yuv420p '" + path + "'";
    if (std::system(command.c_str()) != 0) path.clear();
  }
  ~Clip() { std::filesystem::remove_all(directory); }
  std::filesystem::path directory;
  std::string path;
};

const Clip& TheClip() {
  static const Clip clip;
  return clip;
}

void Count(benchmark::State& state) {
  state.counters["frames_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}

template <typename Reader>
void ReadAll(benchmark::State& state, Reader& reader) {
  cli::VideoFrame frame;
  for (std::int64_t i = 0; i < kFrames; ++i) {
    if (!reader.ReadFrame(i, frame)) return state.SkipWithError(reader.Error().c_str());
  }
  benchmark::DoNotOptimize(frame.samples.data());
}

void BM_DecoderProcess(benchmark::State& state) {
  for (auto _ : state) {
    cli::IsolatedVideo video;
    if (!video.Open(TheClip().path, 0)) return state.SkipWithError(video.Error().c_str());
    ReadAll(state, video);
  }
  Count(state);
}

// The frames as the render loop takes them: layers of our host's worlds.
void BM_DecoderProcessAsLayers(benchmark::State& state) {
  for (auto _ : state) {
    cli::VideoLayers video(TheClip().path, 0);
    for (std::int64_t i = 0; i < kFrames; ++i) {
      benchmark::DoNotOptimize(video.Read(i, std::nullopt, 1).world.get());
    }
  }
  Count(state);
}

void BM_InProcess(benchmark::State& state) {
  for (auto _ : state) {
    const std::unique_ptr<cli::VideoReader> reader = cli::MakeFfmpegVideoReader();
    if (!reader->Open(TheClip().path, 0)) return state.SkipWithError(reader->Error().c_str());
    ReadAll(state, *reader);
  }
  Count(state);
}

// ffmpeg's own decoding and conversion to RGBA, written nowhere.
void BM_FfmpegCommand(benchmark::State& state) {
  const std::string command =
      "ffmpeg -nostdin -v error -i '" + TheClip().path + "' -f rawvideo -pix_fmt rgba -y /dev/null";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  Count(state);
}

BENCHMARK(BM_DecoderProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecoderProcessAsLayers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegCommand)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
