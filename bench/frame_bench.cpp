// Whole frames through the module as a host loads it: Solvane.so opened with
// our host's loader and driven with SMART_PRE_RENDER and SMART_RENDER on a
// 1080p or 2160p layer, at each depth, Burst mode, colour source and Halo
// Alpha, with default parameters (Ray Length 50, Intensity 100, Center in the
// middle, high quality) and a long ray (Ray Length 200). The argument is the
// number of host threads. Beside the frames, the limit to measure them
// against: the same samples taken by a tight loop that calls our host's
// bilinear sampler directly, without the effect's function pointer, kernel
// or accumulator.
//
// Counters: fps; samples per frame, counted exactly by a probe frame whose
// samplers record every call; samples_per_s, and per_core per host thread;
// speedup and efficiency against the same case on one thread; vs_loop, the
// frame's time over the sampler loop's for the same samples and threads.
//
// The default run is a selection that takes a few minutes; --full registers
// every combination at all cores.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "effect_driver.h"
#include "param_table.h"
#include "ray_probe.h"
#include "samplers.h"
#include "test_frame.h"
#include "thread_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

struct FrameSize {
  const char* name;
  A_long width, height;
};
constexpr FrameSize k1080p{"1080p", 1920, 1080};
constexpr FrameSize k2160p{"2160p", 3840, 2160};

constexpr sim::Depth kDepths[] = {sim::Depth::k8, sim::Depth::k16, sim::Depth::kFloat};
constexpr A_long kStraight = 1, kFade = 2, kCenter = 3;
constexpr A_long kBursts[] = {kStraight, kFade, kCenter};

struct FrameCase {
  FrameSize size;
  sim::Depth depth;
  A_long burst;
  bool setColor;
  bool halo;
  A_long rayLength;
};

const char* DepthName(sim::Depth depth) {
  switch (depth) {
    case sim::Depth::k8:
      return "8bit";
    case sim::Depth::k16:
      return "16bit";
    case sim::Depth::kFloat:
      break;
  }
  return "float";
}

std::string CaseName(const FrameCase& c) {
  const char* bursts[] = {"", "Straight", "Fade", "Center"};
  return std::string(c.size.name) + "/" + DepthName(c.depth) + "/" + bursts[c.burst] + "/" +
         (c.setColor ? "SetColor" : "InputColor") + "/" + (c.halo ? "Halo" : "NoHalo") + "/len" +
         std::to_string(c.rayLength);
}

std::string RunName(const char* family, const FrameCase& c, int threads) {
  return std::string(family) + "/" + CaseName(c) + "/threads:" + std::to_string(threads);
}

int AllCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// The module in our host with its parameters registered, and what the cases
// share: test frames by size and depth, probe results, the last timings.
class Rig {
 public:
  static Rig& Get() {
    static Rig rig;
    return rig;
  }

  bool Ready() const { return effect_ != nullptr; }
  const std::string& Error() const { return error_; }

  const sim::World& Layer(const FrameCase& c) {
    const auto key = std::make_pair(std::string(c.size.name), c.depth);
    auto found = layers_.find(key);
    if (found == layers_.end()) {
      found =
          layers_.emplace(key, bench::MakeTestFrame(c.size.width, c.size.height, c.depth)).first;
    }
    return found->second;
  }

  // Renders one frame of the case on `threads` host threads; a new thread
  // count makes the host start a new pool on the first frame.
  PF_Err Render(const FrameCase& c, int threads) {
    host_.SetThreads(threads);
    threads_ = threads;
    return effect_->SmartRender(Layer(c), Settings(c), nullptr);
  }
  bool PoolReady(int threads) const { return threads == 1 || threads == threads_; }

  // The rays of the case; the last probe is kept, for the frames that follow
  // its sampler loop.
  const bench::RecordedFrame& Rays(const FrameCase& c) {
    const std::string name = CaseName(c);
    if (probedName_ != name) {
      probed_ = {};
      probedName_.clear();
      SetParams(c);
      probed_ = bench::RecordRays(host_, *effect_, Layer(c), Settings(c));
      probedName_ = name;
      samples_[name] = probed_.samples;
    }
    return probed_;
  }

  int64_t Samples(const FrameCase& c) {
    const auto found = samples_.find(CaseName(c));
    return found != samples_.end() ? found->second : Rays(c).samples;
  }

  void SetParams(const FrameCase& c) {
    PF_ParamDef& center = host_.Param(ToHost(ParamIndex::Center));
    center.u.td.x_value = FixedFromInt(c.size.width) / 2;
    center.u.td.y_value = FixedFromInt(c.size.height) / 2;
    host_.Param(ToHost(ParamIndex::Intensity)).u.fd.value = FixedFromInt(100);
    host_.Param(ToHost(ParamIndex::RayLength)).u.fd.value = FixedFromInt(c.rayLength);
    host_.Param(ToHost(ParamIndex::Burst)).u.pd.value = c.burst;
    host_.Param(ToHost(ParamIndex::HaloAlpha)).u.bd.value = c.halo ? 1 : 0;
    host_.Param(ToHost(ParamIndex::SetColor)).u.bd.value = c.setColor ? 1 : 0;
  }

  // Seconds per frame of the last run of each benchmark, by RunName.
  std::map<std::string, double> timings;

 private:
  Rig() {
    sim::Result<std::unique_ptr<sim::Module>> loaded = sim::Module::Load(SOLVANE_MODULE_PATH);
    if (!loaded) {
      error_ = loaded.Error();
      return;
    }
    module_ = std::move(*loaded);
    auto effect = std::make_unique<sim::Effect>(host_, module_->Entry());
    if (effect->GlobalSetup() != PF_Err_NONE || effect->ParamsSetup() != PF_Err_NONE) {
      error_ = "the module's set-up failed";
      return;
    }
    effect_ = std::move(effect);
  }

  static sim::FrameSettings Settings(const FrameCase& c) {
    sim::FrameSettings settings;
    settings.depth = c.depth;
    settings.quality = PF_Quality_HI;
    return settings;
  }

  std::unique_ptr<sim::Module> module_;  // outlives the host that calls into it
  sim::Host host_;
  std::unique_ptr<sim::Effect> effect_;
  std::string error_;
  std::map<std::pair<std::string, sim::Depth>, sim::World> layers_;
  std::string probedName_;
  bench::RecordedFrame probed_;
  std::map<std::string, int64_t> samples_;
  int threads_ = 0;
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Report(benchmark::State& state, const char* family, const FrameCase& c, int threads,
            double samples, double seconds) {
  Rig& rig = Rig::Get();
  rig.timings[RunName(family, c, threads)] = seconds;
  using benchmark::Counter;
  state.counters["fps"] = Counter(1, Counter::kIsIterationInvariantRate);
  state.counters["samples"] = samples;
  state.counters["samples_per_s"] = Counter(samples, Counter::kIsIterationInvariantRate);
  state.counters["per_core"] = Counter(samples / threads, Counter::kIsIterationInvariantRate);
  if (const auto one = rig.timings.find(RunName(family, c, 1)); one != rig.timings.end()) {
    state.counters["speedup"] = one->second / seconds;
    state.counters["efficiency"] = one->second / seconds / threads;
  }
  if (std::strcmp(family, "Frame") == 0) {
    const auto limit = rig.timings.find(RunName("SamplerLoop", c, threads));
    if (limit != rig.timings.end()) state.counters["vs_loop"] = seconds / limit->second;
  }
}

void WholeFrame(benchmark::State& state, FrameCase c) {
  Rig& rig = Rig::Get();
  if (!rig.Ready()) {
    state.SkipWithError(rig.Error().c_str());
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  double samples;
  try {
    samples = static_cast<double>(rig.Samples(c));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  rig.SetParams(c);
  // Untimed, so that the host's pool of threads exists before the clock starts.
  if (!rig.PoolReady(threads) && rig.Render(c, threads) != PF_Err_NONE) {
    state.SkipWithError("the module answered an error");
    return;
  }
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    if (rig.Render(c, threads) != PF_Err_NONE) {
      state.SkipWithError("the module answered an error");
      return;
    }
  }
  Report(state, "Frame", c, threads, samples, SecondsSince(start) / state.iterations());
}

// The limit's sampler: our host's bilinear sampler of the depth, called by
// name rather than through a pointer.
template <typename Pixel>
Pixel Sample(const PF_SampPB& params, PF_Fixed x, PF_Fixed y);
template <>
PF_Pixel Sample(const PF_SampPB& params, PF_Fixed x, PF_Fixed y) {
  PF_Pixel p;
  sim::subpixel_sample(nullptr, x, y, &params, &p);
  return p;
}
template <>
PF_Pixel16 Sample(const PF_SampPB& params, PF_Fixed x, PF_Fixed y) {
  PF_Pixel16 p;
  sim::subpixel_sample16(nullptr, x, y, &params, &p);
  return p;
}
template <>
PF_PixelFloat Sample(const PF_SampPB& params, PF_Fixed x, PF_Fixed y) {
  PF_PixelFloat p;
  sim::subpixel_sample_float(nullptr, x, y, &params, &p);
  return p;
}

// Every recorded ray of the rows handed out by `nextRow`, each sample's four
// channels summed in single precision: a sampler call and four additions.
template <typename Pixel>
void SampleRays(const bench::RecordedFrame& frame, const PF_SampPB& params,
                std::atomic<A_long>& nextRow) {
  std::vector<float> sums(4 * static_cast<std::size_t>(frame.width));
  for (A_long y; (y = nextRow.fetch_add(1)) < frame.height;) {
    const bench::RecordedRay* rays = frame.rays.data() + static_cast<std::size_t>(y) * frame.width;
    for (A_long x = 0; x < frame.width; ++x) {
      const bench::RecordedRay& ray = rays[x];
      auto px = static_cast<uint32_t>(ray.startX);
      auto py = static_cast<uint32_t>(ray.startY);
      float a = 0.0f, r = 0.0f, g = 0.0f, b = 0.0f;
      for (int32_t k = 0; k < ray.samples; ++k) {
        const Pixel p = Sample<Pixel>(params, static_cast<PF_Fixed>(px), static_cast<PF_Fixed>(py));
        a += static_cast<float>(p.alpha);
        r += static_cast<float>(p.red);
        g += static_cast<float>(p.green);
        b += static_cast<float>(p.blue);
        px += static_cast<uint32_t>(ray.stepX);
        py += static_cast<uint32_t>(ray.stepY);
      }
      float* out = &sums[4 * static_cast<std::size_t>(x)];
      out[0] = a;
      out[1] = r;
      out[2] = g;
      out[3] = b;
    }
    benchmark::DoNotOptimize(sums.data());
    benchmark::ClobberMemory();
  }
}

template <typename Pixel>
void SamplerLoop(benchmark::State& state, FrameCase c) {
  Rig& rig = Rig::Get();
  if (!rig.Ready()) {
    state.SkipWithError(rig.Error().c_str());
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  const bench::RecordedFrame* probed;
  try {
    probed = &rig.Rays(c);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const bench::RecordedFrame& frame = *probed;
  PF_SampPB params{};
  params.src = const_cast<PF_EffectWorld*>(rig.Layer(c).get());
  // Rows handed out one at a time as threads come free, as our host does.
  std::unique_ptr<sim::ThreadPool> pool;
  if (threads > 1) pool = std::make_unique<sim::ThreadPool>(threads, [] {});
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    std::atomic<A_long> nextRow{0};
    const std::function<void()> work = [&] { SampleRays<Pixel>(frame, params, nextRow); };
    if (pool) {
      pool->RunOnAll(
          work, [] {}, std::chrono::milliseconds(1000));
    } else {
      work();
    }
  }
  Report(state, "SamplerLoop", c, threads, static_cast<double>(frame.samples),
         SecondsSince(start) / state.iterations());
}

std::vector<int> ThreadCounts() {
  std::vector<int> counts;
  for (int t : {1, 2, 4, 8, AllCores()}) {
    if (t <= AllCores() && std::find(counts.begin(), counts.end(), t) == counts.end()) {
      counts.push_back(t);
    }
  }
  return counts;
}

class Registry {
 public:
  // The case's frames at each thread count, after the sampler loop's when asked for.
  void Add(const FrameCase& c, const std::vector<int>& threads, bool withLimit) {
    if (!names_.insert(CaseName(c)).second) return;
    if (withLimit) Finish(RegisterLimit(c), threads);
    Finish(benchmark::RegisterBenchmark(("Frame/" + CaseName(c)).c_str(), WholeFrame, c), threads);
  }

 private:
  static benchmark::internal::Benchmark* RegisterLimit(const FrameCase& c) {
    const std::string name = "SamplerLoop/" + CaseName(c);
    return sim::WithPixelType(c.depth, [&](auto pixel) {
      return benchmark::RegisterBenchmark(name.c_str(), SamplerLoop<typename decltype(pixel)::type>,
                                          c);
    });
  }

  // With --benchmark_repetitions, the fastest run too: on a shared machine the
  // one least disturbed by other work.
  static void Finish(benchmark::internal::Benchmark* b, const std::vector<int>& threads) {
    b->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);
    b->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    for (int t : threads) b->Arg(t);
  }

  std::set<std::string> names_;
};

// Thread scaling of the default frame at each depth, every Burst mode, colour
// source and Halo Alpha of it at all cores, then longer rays and 2160p for
// the Burst modes.
void RegisterSelection(Registry& registry) {
  const std::vector<int> all{AllCores()};
  for (sim::Depth d : kDepths)
    registry.Add({k1080p, d, kFade, false, false, 50}, ThreadCounts(), true);
  for (sim::Depth d : kDepths) {
    for (A_long burst : kBursts) {
      for (bool setColor : {false, true}) {
        for (bool halo : {false, true})
          registry.Add({k1080p, d, burst, setColor, halo, 50}, all, false);
      }
    }
  }
  for (const FrameSize& size : {k1080p, k2160p}) {
    for (A_long length : {50, 200}) {
      for (sim::Depth d : kDepths) {
        for (A_long burst : kBursts) {
          if (size.height == k2160p.height && length == 200 && burst != kFade) continue;
          registry.Add({size, d, burst, false, false, length}, all, burst == kFade);
        }
      }
    }
  }
}

void RegisterEverything(Registry& registry) {
  RegisterSelection(registry);
  const std::vector<int> all{AllCores()};
  for (const FrameSize& size : {k1080p, k2160p}) {
    for (A_long length : {50, 200}) {
      for (sim::Depth d : kDepths) {
        for (A_long burst : kBursts) {
          for (bool setColor : {false, true}) {
            for (bool halo : {false, true}) {
              registry.Add({size, d, burst, setColor, halo, length}, all, true);
            }
          }
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool full = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--full") == 0) {
      full = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  Registry registry;
  if (full) {
    RegisterEverything(registry);
  } else {
    RegisterSelection(registry);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
