// Cost per sample of every sampler implementation built into our host, at
// every depth, called through a function pointer as an effect calls it. The
// positions are those of default-like rays (rayScale -0.25, sampleDensity
// 0.71, Center in the middle) over every 54th row of a 1920 x 1080 frame.
// Single thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "AE_Effect.h"
#include "samplers.h"

namespace {

constexpr A_long kWidth = 1920;
constexpr A_long kHeight = 1080;
constexpr A_long kRowStride = 54;

struct Position {
  PF_Fixed x, y;
};

// Where the rays of the sampled rows take their samples, stepped in 16.16 as
// the kernels step them.
std::vector<Position> RayPositions() {
  std::vector<Position> positions;
  for (A_long y = kRowStride / 2; y < kHeight; y += kRowStride) {
    for (A_long x = 0; x < kWidth; ++x) {
      const double vecX = (x - kWidth / 2.0) * -0.25, vecY = (y - kHeight / 2.0) * -0.25;
      const auto n = static_cast<int32_t>(std::sqrt(vecX * vecX + vecY * vecY) * 0.71) + 2;
      const auto stepX = static_cast<uint32_t>(static_cast<int32_t>(65536.0 * vecX / n));
      const auto stepY = static_cast<uint32_t>(static_cast<int32_t>(65536.0 * vecY / n));
      auto px = static_cast<uint32_t>(x) << 16, py = static_cast<uint32_t>(y) << 16;
      for (int32_t k = 0; k < n; ++k, px += stepX, py += stepY) {
        positions.push_back({static_cast<PF_Fixed>(px), static_cast<PF_Fixed>(py)});
      }
    }
  }
  return positions;
}

// A layer with varied channels in every pixel.
template <typename Pixel>
struct Layer {
  std::vector<Pixel> pixels = std::vector<Pixel>(static_cast<size_t>(kWidth) * kHeight);
  PF_EffectWorld world{};
  Layer() {
    using Channel = decltype(Pixel{}.alpha);
    for (size_t i = 0; i < pixels.size(); ++i) {
      auto c = [&](unsigned shift) {
        const unsigned v = (static_cast<unsigned>(i) * 2654435761u >> shift) & 255;
        if constexpr (std::is_same_v<Channel, float>)
          return v / 255.0f;
        else
          return static_cast<Channel>(v * (sizeof(Channel) == 1 ? 1 : 128));
      };
      pixels[i] = {c(0), c(8), c(16), c(24)};
    }
    world.data = reinterpret_cast<PF_Pixel*>(pixels.data());
    world.rowbytes = static_cast<A_long>(kWidth * sizeof(Pixel));
    world.width = kWidth;
    world.height = kHeight;
  }
};

template <typename Pixel>
void Sample(benchmark::State& state,
            PF_Err (*sampler)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, Pixel*)) {
  static const std::vector<Position> positions = RayPositions();
  static const Layer<Pixel> layer;
  const PF_SampPB params = sim::SamplerParamsFor(&layer.world);
  // Read through a volatile, so that the calls stay calls through a pointer.
  auto* volatile call = sampler;
  Pixel pixel{};
  for (auto _ : state) {
    for (const Position& p : positions) {
      call(nullptr, p.x, p.y, &params, &pixel);
      benchmark::DoNotOptimize(pixel);
    }
  }
  const auto samples = static_cast<double>(positions.size());
  using benchmark::Counter;
  state.counters["per_sample"] =
      Counter(samples, Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["samples_per_s"] = Counter(samples, Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
  for (const sim::SamplerImplementation& implementation : sim::SamplerImplementations()) {
    if (!implementation.runsHere) continue;
    const std::string name = std::string("Sampler/") + implementation.name;
    benchmark::RegisterBenchmark((name + "/8bit").c_str(), Sample<PF_Pixel>,
                                 implementation.sample8);
    benchmark::RegisterBenchmark((name + "/16bit").c_str(), Sample<PF_Pixel16>,
                                 implementation.sample16);
    benchmark::RegisterBenchmark((name + "/float").c_str(), Sample<PF_PixelFloat>,
                                 implementation.sampleFloat);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
