// Baseline cost of the ray loops: every accumulator family at every depth,
// driven through its kernel over rows of a 1920 x 1080 frame with default-like
// rays (rayScale -0.25, sampleDensity 0.71, Center in the middle), and our
// host's samplers alone through their function pointers. Single thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AE_EffectCB.h"
#include "pixel_traits.h"
#include "ray_accumulators.h"
#include "ray_kernels.h"
#include "samplers.h"

namespace {

constexpr A_long kWidth = 1920;
constexpr A_long kHeight = 1080;
constexpr A_long kRowStride = 54;  // every 54th row: 20 rows, 38400 pixels

// The primary template is null, so a pixel type without a specialization below still compiles but
// leaves the kernels a null sampler to call.
template <typename Pixel>
constexpr SubpixelSampler<Pixel> kSampler = nullptr;
template <>
constexpr SubpixelSampler<PF_Pixel> kSampler<PF_Pixel> = sim::subpixel_sample;
template <>
constexpr SubpixelSampler<PF_Pixel16> kSampler<PF_Pixel16> = sim::subpixel_sample16;
template <>
constexpr SubpixelSampler<PF_PixelFloat> kSampler<PF_PixelFloat> = sim::subpixel_sample_float;

// A frame with opaque, empty and half-transparent areas and varied colours,
// so that the Halo loops meet both skipped and counted samples.
template <typename Pixel>
struct Frame {
  using Traits = PixelTraits<Pixel>;
  using Channel = typename Traits::Channel;
  // world.data points into this buffer, so it must not be resized, and a copied Frame would still
  // point at the original's pixels.
  std::vector<Pixel> pixels;
  PF_EffectWorld world{};

  Frame() : pixels(static_cast<size_t>(kWidth) * kHeight) {
    for (A_long y = 0; y < kHeight; ++y) {
      for (A_long x = 0; x < kWidth; ++x) {
        // Cells of 120 pixels repeat along diagonals: opaque, empty, then an alpha ramp. On row 0,
        // x = 0 gives alpha 1, x = 130 gives 0, and x = 300 falls in cell 2 with 60 / 119, about
        // 0.504.
        const int cell = (x / 120 + y / 120) % 3;
        const double a = cell == 0 ? 1.0 : cell == 1 ? 0.0 : (x % 120) / 119.0;
        // Channels go in as alpha, red, green, blue. The colours are not multiplied by alpha, so
        // empty cells still carry colour.
        pixels[static_cast<size_t>(y) * kWidth + x] = {Scale(a), Scale((x % 256) / 255.0),
                                                       Scale((y % 256) / 255.0), Scale(0.5)};
      }
    }
    world.data = reinterpret_cast<PF_Pixel*>(pixels.data());
    world.rowbytes = static_cast<A_long>(kWidth * sizeof(Pixel));
    world.width = kWidth;
    world.height = kHeight;
  }
  // Expects v in 0 to 1; the cast truncates for integer channels instead of rounding.
  static Channel Scale(double v) { return static_cast<Channel>(v * Traits::kMax); }
};

// Holds everything a kernel reaches through its context. The context keeps addresses of members
// (frame.world, inData and through it utils), so a Bench must stay where it was built.
template <typename Pixel>
struct Bench {
  Frame<Pixel> frame;
  PF_UtilCallbacks utils{};
  PF_InData inData{};
  RayContext<Pixel> context{};
  // One row long: each rendered row overwrites the one before.
  std::vector<Pixel> out = std::vector<Pixel>(kWidth);

  Bench() {
    // The only callback filled in; the rest of utils stays zeroed, so a kernel that needs another
    // one needs it set here.
    utils.ansi.sqrt = sim::SquareRoot;
    inData.utils = &utils;
    context.limitX = kWidth;
    context.limitY = kHeight;
    context.centerX = kWidth / 2.0;
    context.centerY = kHeight / 2.0;
    context.falloffOffset = 4.419417382415922;
    context.rayScale = -0.25;
    context.falloffGain = 2.7621358640099514;
    context.color = {frame.Scale(1.0), frame.Scale(1.0), frame.Scale(0.8), frame.Scale(0.4)};
    context.sampleDensity = 0.71;
    context.toFullX = context.toFullY = 1.0;
    context.fromFullX = context.fromFullY = 1.0;
    // 65536 is 1.0 in the 16.16 fixed point of PF_Fixed, which matches the full-resolution factors
    // of 1.0 above.
    context.fixedFromFullX = context.fixedFromFullY = 65536.0;
    context.samplerParams.src = &frame.world;
    context.inData = &inData;
    context.sampler = kSampler<Pixel>;
  }

  // Starts half a stride in, so the rows are 27, 81 and so on up to 1053, spread evenly about the
  // middle of the frame.
  void RenderRows(RayKernel<Pixel> kernel) {
    for (A_long y = kRowStride / 2; y < kHeight; y += kRowStride)
      for (A_long x = 0; x < kWidth; ++x) kernel(&context, x, y, nullptr, &out[x]);
  }

  // Stands in for the sampler and takes effectRef as the vector to append to. It still samples, so
  // the accumulator works on real pixels.
  static PF_Err Record(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                       Pixel* dst) {
    reinterpret_cast<std::vector<FixedPair>*>(effectRef)->push_back({x, y});
    return kSampler<Pixel>(effectRef, x, y, params, dst);
  }

  // The sample positions of one row of Straight rays.
  std::vector<FixedPair> RecordRow(A_long y) {
    std::vector<FixedPair> positions;
    // Points at a local, so effectRef and the sampler must both be put back before returning;
    // later benchmarks share this context.
    context.effectRef = reinterpret_cast<PF_ProgPtr>(&positions);
    context.sampler = Record;
    // The Halo choice follows the haloAlpha left by the last accumulator run, or zero if none ran,
    // which keeps kernel and context in agreement.
    const RayKernel<Pixel> kernel =
        ChooseRayKernel<Pixel>(BurstMode::Straight, true, context.haloAlpha != 0);
    for (A_long x = 0; x < kWidth; ++x) kernel(&context, x, y, nullptr, &out[x]);
    context.effectRef = nullptr;
    context.sampler = kSampler<Pixel>;
    return positions;
  }

  // Counts instead of sampling, so that counting costs little.
  static PF_Err Count(PF_ProgPtr effectRef, PF_Fixed, PF_Fixed, const PF_SampPB*, Pixel* dst) {
    // A plain increment is enough because the kernels run on one thread here.
    ++*reinterpret_cast<int64_t*>(effectRef);
    *dst = Pixel{};
    return PF_Err_NONE;
  }

  // Samples one pass takes, counted untimed.
  int64_t CountSamples(RayKernel<Pixel> kernel) {
    // Uses the same RenderRows as the timed loop, so the total is that of one iteration, provided
    // the number of samples a kernel takes does not depend on the values it reads; Count returns
    // only zeroed pixels.
    int64_t samples = 0;
    context.effectRef = reinterpret_cast<PF_ProgPtr>(&samples);
    context.sampler = Count;
    RenderRows(kernel);
    context.effectRef = nullptr;
    context.sampler = kSampler<Pixel>;
    return samples;
  }

  static double Pixels() {
    double rows = 0;
    // Repeats the loop header of RenderRows and must change with it: 20 rows of 1920 give 38400.
    for (A_long y = kRowStride / 2; y < kHeight; y += kRowStride) ++rows;
    return rows * kWidth;
  }
};

template <typename Pixel>
Bench<Pixel>& Shared() {
  // Built in place on first use, one per pixel type, so a filtered run only pays for the depths it
  // touches. Settings changed on it carry over to the next benchmark.
  static Bench<Pixel> bench;
  return bench;
}

// One accumulator family: the kernel that calls it and the Halo Alpha switch.
template <typename Pixel>
void Accumulators(benchmark::State& state, BurstMode burst, bool setColor, bool halo) {
  Bench<Pixel>& bench = Shared<Pixel>();
  const RayKernel<Pixel> kernel = ChooseRayKernel<Pixel>(burst, setColor, halo);
  // Must be set before CountSamples, so that the counted pass and the timed one run with the same
  // switch.
  bench.context.haloAlpha = halo;
  const double samples = static_cast<double>(bench.CountSamples(kernel));
  const double pixels = Bench<Pixel>::Pixels();
  for (auto _ : state) {
    bench.RenderRows(kernel);
    // Together with the clobber below, this makes the compiler treat the row as read, so the
    // kernel's writes cannot be dropped.
    benchmark::DoNotOptimize(bench.out.data());
    benchmark::ClobberMemory();
  }
  using benchmark::Counter;
  // The rate flag scales the per-iteration value by the iterations and divides by time; kInvert
  // turns that into seconds per item. If a pass of 38400 pixels took 3.84 ms, per_pixel would show
  // 100 ns.
  state.counters["per_sample"] =
      Counter(samples, Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["per_pixel"] =
      Counter(pixels, Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["samples_per_s"] = Counter(samples, Counter::kIsIterationInvariantRate);
  state.counters["samples_per_pixel"] = samples / pixels;
}

// The sampler alone, replaying the positions that the rays of one row
// (y = 270, Straight) ask for.
template <typename Pixel>
void Sampler(benchmark::State& state) {
  Bench<Pixel>& bench = Shared<Pixel>();
  // Recorded before the loop, so neither the kernel nor the vector's growth is timed. Row 270
  // crosses all three kinds of cell.
  const std::vector<FixedPair> positions = bench.RecordRow(270);
  const SubpixelSampler<Pixel> sample = kSampler<Pixel>;
  Pixel pixel{};
  for (auto _ : state) {
    for (const FixedPair& p : positions) {
      sample(nullptr, p.x, p.y, &bench.context.samplerParams, &pixel);
      // Inside the inner loop, so that each call's result counts as used, not just the last one.
      benchmark::DoNotOptimize(pixel);
    }
  }
  const double samples = static_cast<double>(positions.size());
  using benchmark::Counter;
  state.counters["per_sample"] =
      Counter(samples, Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["samples_per_s"] = Counter(samples, Counter::kIsIterationInvariantRate);
}

template <typename Pixel>
void RegisterDepth(const char* depth) {
  struct Family {
    const char* name;
    BurstMode burst;
    bool setColor, halo;
  };
  // In the names, Alpha stands for setColor on and Color for setColor off; Fade and Halo follow
  // the other two fields. With the depth appended, a full name reads AccumulateAlphaHalo16.
  const Family families[] = {{"Alpha", BurstMode::Straight, true, false},
                             {"AlphaHalo", BurstMode::Straight, true, true},
                             {"AlphaFade", BurstMode::Fade, true, false},
                             {"AlphaFadeHalo", BurstMode::Fade, true, true},
                             {"Color", BurstMode::Straight, false, false},
                             {"ColorHalo", BurstMode::Straight, false, true},
                             {"ColorFade", BurstMode::Fade, false, false},
                             {"ColorFadeHalo", BurstMode::Fade, false, true}};
  for (const Family& f : families) {
    // The temporary name lives until the end of the statement, and the fields of f are passed by
    // value, so nothing registered refers back to the local table.
    benchmark::RegisterBenchmark((std::string("Accumulate") + f.name + depth).c_str(),
                                 Accumulators<Pixel>, f.burst, f.setColor, f.halo)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark((std::string("Sampler") + depth).c_str(), Sampler<Pixel>)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

// Registration has to come before the run, but it builds no frames. Initialize removes the flags
// it knows, and whatever is left over ends the program with 1.
int main(int argc, char** argv) {
  RegisterDepth<PF_Pixel>("8");
  RegisterDepth<PF_Pixel16>("16");
  RegisterDepth<PF_PixelFloat>("Float");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
