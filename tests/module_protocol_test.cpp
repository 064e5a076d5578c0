// The module as built (Solvane.so, or Solvane.aex under Wine), loaded as a
// host loads it and driven from several host threads at once; every failure
// comes back across the boundary as a host error code.
#include <gtest/gtest.h>

#include <cstddef>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "effect_driver.h"
#include "host_probe.h"
#include "host_test_support.h"

namespace {

using host_test::DepthName;
using host_test::FrameParams;
using host_test::PatternLayer;
using host_test::SameBytes;

// Loaded once for the whole program, as a host keeps its plug-ins loaded.
PF_EntryPointFunc ModuleEntry() {
  static const std::unique_ptr<sim::Module> module = [] {
    sim::Result<std::unique_ptr<sim::Module>> loaded = sim::Module::Load(SOLVANE_MODULE_PATH);
    EXPECT_TRUE(loaded) << loaded.Error();
    return loaded ? std::move(*loaded) : nullptr;
  }();
  return module ? module->Entry() : nullptr;
}

constexpr A_long kLayerWidth = 48, kLayerHeight = 32;

struct Job {
  sim::Depth depth;
  bool smart;
  A_long burst;
  bool setColor;
  bool haloAlpha;
  A_long frame = 0;       // the host's time, in seconds; the keyframes decide the values
  A_long downsample = 1;  // both directions
  A_long extraWidth = 0;  // added to the layer's width
};

std::string JobName(const Job& job) {
  const char* bursts[] = {"", "Straight", "Fade", "Center"};
  return std::string(job.smart ? "Smart" : "Classic") + bursts[job.burst] +
         (job.setColor ? "SetColor" : "") + (job.haloAlpha ? "Halo" : "") + DepthName(job.depth) +
         "Frame" + std::to_string(job.frame) + "Downsample" + std::to_string(job.downsample) +
         "Width" + std::to_string(kLayerWidth + job.extraWidth);
}

struct Outcome {
  PF_Err err = PF_Err_NONE;
  std::string about;
  bool suitesReleased = false;
  sim::World output;
};

// Ray Length, Center and Intensity vary over frames 0 to 4, so that every
// frame renders with its own values, a negative Ray Length among them.
void AddKeyframes(sim::Host& host) {
  auto at = [&](ParamIndex index, double seconds, auto change) {
    PF_ParamDef key = host.Param(ToHost(index));
    change(key);
    sim::HostProbe(host).AddKeyframe(ToHost(index), seconds, key);
  };
  at(ParamIndex::RayLength, 0.0, [](PF_ParamDef& key) { key.u.fd.value = -80 * 65536; });
  at(ParamIndex::RayLength, 4.0, [](PF_ParamDef& key) { key.u.fd.value = 120 * 65536; });
  at(ParamIndex::Center, 0.0, [](PF_ParamDef& key) {
    key.u.td.x_value = 3 * 65536;
    key.u.td.y_value = 2 * 65536;
  });
  at(ParamIndex::Center, 4.0, [](PF_ParamDef& key) {
    key.u.td.x_value = 17 * 65536;
    key.u.td.y_value = 12 * 65536;
  });
  at(ParamIndex::Intensity, 0.0, [](PF_ParamDef& key) { key.u.fd.value = 60 * 65536; });
  at(ParamIndex::Intensity, 4.0, [](PF_ParamDef& key) { key.u.fd.value = 400 * 65536; });
}

// The whole protocol on a fresh host: set-up, parameters, About, one frame.
Outcome RunProtocol(PF_EntryPointFunc entry, const Job& job, int iteratorThreads) {
  Outcome outcome;
  sim::Host host;
  host.SetThreads(iteratorThreads);
  sim::Effect effect(host, entry);
  outcome.err = effect.GlobalSetup();
  if (outcome.err == PF_Err_NONE) outcome.err = effect.ParamsSetup();
  if (outcome.err == PF_Err_NONE) outcome.err = effect.About(&outcome.about);
  if (outcome.err != PF_Err_NONE) return outcome;
  host_test::SetFrameParams(host, {.burst = job.burst,
                                   .haloAlpha = job.haloAlpha,
                                   .setColor = job.setColor,
                                   .color = {255, 250, 60, 10}});
  AddKeyframes(host);
  const sim::World layer = PatternLayer(job.depth, (kLayerWidth + job.extraWidth) / job.downsample,
                                        kLayerHeight / job.downsample, false);
  host.SetTime(job.frame, 1, 1);
  sim::FrameSettings settings = host_test::AtDepth(job.depth);
  settings.downsampleX = settings.downsampleY = {1, static_cast<A_u_long>(job.downsample)};
  outcome.err = job.smart ? effect.SmartRender(layer, settings, &outcome.output)
                          : effect.ClassicRender(layer, settings, &outcome.output);
  outcome.suitesReleased = sim::HostProbe(host).AllSuitesReleased();
  return outcome;
}

std::vector<Job> AllJobs() {
  std::vector<Job> jobs;
  A_long k = 0;
  for (sim::Depth depth : {sim::Depth::k8, sim::Depth::k16, sim::Depth::kFloat}) {
    for (bool smart : {true, false}) {
      for (A_long burst : {1, 2, 3}) {
        jobs.push_back(
            {depth, smart, burst, burst == 2, burst != 1, k % 5, k % 4 == 3 ? 2 : 1, k % 3 * 7});
        ++k;
      }
    }
  }
  return jobs;
}

bool AllZero(const sim::World& world) {
  for (const std::byte b : world.Bytes()) {
    if (b != std::byte{0}) return false;
  }
  return true;
}

// Host threads running whole commands side by side through one loaded module,
// each iterating on threads of its own, render what one thread alone renders.
TEST(ModuleProtocolTest, CommandsOnSeveralThreadsRenderAsOnOne) {
  const PF_EntryPointFunc entry = ModuleEntry();
  ASSERT_NE(entry, nullptr);
  const std::vector<Job> jobs = AllJobs();
  std::vector<Outcome> alone;
  for (const Job& job : jobs) {
    alone.push_back(RunProtocol(entry, job, 1));
    const Outcome& outcome = alone.back();
    ASSERT_EQ(outcome.err, PF_Err_NONE) << JobName(job);
    EXPECT_EQ(outcome.about.rfind("Orvandel 1.8.4\rSolvane 2.5, v3.4  (Wintel x64)\r", 0), 0u);
    EXPECT_TRUE(outcome.suitesReleased) << JobName(job);
    EXPECT_FALSE(AllZero(outcome.output)) << JobName(job);
  }

  constexpr int kHostThreads = 6;
  std::vector<std::vector<Outcome>> together(kHostThreads, std::vector<Outcome>(jobs.size()));
  std::latch start(kHostThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kHostThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Each thread walks the jobs from a different start, so that different
      // commands, depths and frames overlap.
      for (std::size_t k = 0; k < jobs.size(); ++k) {
        const std::size_t i = (k + static_cast<std::size_t>(t) * 5) % jobs.size();
        together[t][i] = RunProtocol(entry, jobs[i], 3);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kHostThreads; ++t) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const Outcome& outcome = together[t][i];
      EXPECT_EQ(outcome.err, PF_Err_NONE) << JobName(jobs[i]) << " on thread " << t;
      EXPECT_EQ(outcome.about, alone[i].about);
      EXPECT_TRUE(outcome.suitesReleased) << JobName(jobs[i]) << " on thread " << t;
      EXPECT_TRUE(SameBytes(outcome.output, alone[i].output))
          << JobName(jobs[i]) << " on thread " << t;
    }
  }
}

// How the host fails a command, and what the module must answer.
struct FailureCase {
  const char* name;
  Job job;
  const char* refusedSuite;  // or nullptr
  sim::Callback callback;    // failed with `code` unless a suite is refused
  PF_Err code;
  PF_Err expected;
};

class ModuleFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ModuleFailureTest, ComesBackAsAHostErrorCode) {
  const FailureCase& c = GetParam();
  ASSERT_NE(ModuleEntry(), nullptr);
  sim::Host host;
  sim::HostProbe probe(host);
  sim::Effect effect(host, ModuleEntry());
  ASSERT_EQ(effect.GlobalSetup(), PF_Err_NONE);
  ASSERT_EQ(effect.ParamsSetup(), PF_Err_NONE);
  host_test::SetFrameParams(host, {.centerX = 4.0,
                                   .centerY = 3.0,
                                   .burst = c.job.burst,
                                   .haloAlpha = c.job.haloAlpha,
                                   .setColor = c.job.setColor});
  if (c.refusedSuite) {
    probe.RefuseSuite(c.refusedSuite);
  } else {
    probe.FailCallback(c.callback, c.code);
  }
  const sim::World layer = PatternLayer(c.job.depth, 8, 6, false);
  const sim::FrameSettings settings = host_test::AtDepth(c.job.depth);
  sim::World output;

  EXPECT_EQ(c.job.smart ? effect.SmartRender(layer, settings, &output)
                        : effect.ClassicRender(layer, settings, &output),
            c.expected);
  EXPECT_TRUE(probe.AllSuitesReleased());
}

constexpr Job kSmart8{sim::Depth::k8, true, 1, false, false};
constexpr Job kClassic16{sim::Depth::k16, false, 2, false, true};
constexpr Job kSmartFloat{sim::Depth::kFloat, true, 3, true, false};
constexpr Job kClassicFloat{sim::Depth::kFloat, false, 2, true, true};

// The module allocates nothing itself, so out of memory reaches it only as a
// host's answer, which it passes on unchanged.
INSTANTIATE_TEST_SUITE_P(
    Failures, ModuleFailureTest,
    testing::Values(
        FailureCase{
            "RefusedSampling8", kSmart8, "PF Sampling8 Suite", {}, 0, PF_Err_BAD_CALLBACK_PARAM},
        FailureCase{"RefusedSampling16",
                    kClassic16,
                    "PF Sampling16 Suite",
                    {},
                    0,
                    PF_Err_BAD_CALLBACK_PARAM},
        FailureCase{"RefusedIterateFloat",
                    kSmartFloat,
                    "PF iterateFloat Suite",
                    {},
                    0,
                    PF_Err_BAD_CALLBACK_PARAM},
        FailureCase{"RefusedColorParam",
                    kClassicFloat,
                    "PF ColorParamSuite",
                    {},
                    0,
                    PF_Err_BAD_CALLBACK_PARAM},
        FailureCase{"OutOfMemoryIterating8", kSmart8, nullptr, sim::Callback::Iterate,
                    PF_Err_OUT_OF_MEMORY, PF_Err_OUT_OF_MEMORY},
        FailureCase{"OutOfMemoryIterating16", kClassic16, nullptr, sim::Callback::Iterate16,
                    PF_Err_OUT_OF_MEMORY, PF_Err_OUT_OF_MEMORY},
        FailureCase{"OutOfMemoryIteratingFloat", kSmartFloat, nullptr, sim::Callback::IterateFloat,
                    PF_Err_OUT_OF_MEMORY, PF_Err_OUT_OF_MEMORY},
        FailureCase{"OutOfMemoryCheckingOutTheLayer", kSmartFloat, nullptr,
                    sim::Callback::CheckoutLayerPixels, PF_Err_OUT_OF_MEMORY, PF_Err_OUT_OF_MEMORY},
        FailureCase{"OutOfMemoryBeforeTheSmartRender", kSmart8, nullptr,
                    sim::Callback::CheckoutLayer, PF_Err_OUT_OF_MEMORY, PF_Err_OUT_OF_MEMORY},
        FailureCase{"SamplerError", kClassicFloat, nullptr, sim::Callback::Sampler,
                    PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_INTERNAL_STRUCT_DAMAGED}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the basic suite no per-command context can be built: 516, no throw.
TEST(ModuleFailureTest, AnAbsentBasicSuiteGives516) {
  ASSERT_NE(ModuleEntry(), nullptr);
  sim::Host host;
  PF_InData in_data = *host.InData();
  in_data.pica_basicP = nullptr;
  for (const PF_Cmd cmd : {PF_Cmd_RENDER, PF_Cmd_USER_CHANGED_PARAM, PF_Cmd_UPDATE_PARAMS_UI,
                           PF_Cmd_SMART_PRE_RENDER, PF_Cmd_SMART_RENDER}) {
    EXPECT_EQ(ModuleEntry()(cmd, &in_data, host.OutData(), host.Params(), nullptr, nullptr),
              PF_Err_BAD_CALLBACK_PARAM)
        << "command " << cmd;
  }
}

}  // namespace
