// The inside of our host, shared by the files that answer its callbacks. Every
// callback that carries an `effect_ref` finds this state through it.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "failures.h"
#include "host.h"
#include "host_probe.h"
#include "param_store.h"
#include "thread_pool.h"

namespace sim {
using HostState = Host::State;
}

// The effect reference our host hands out: it leads back to the host.
struct PF_ProgressInfo {
  sim::HostState* state;
};

namespace sim {

struct SuiteCounts {
  int acquired = 0;
  int released = 0;
};

struct Host::State {
  State();
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  PF_ProgressInfo ref{this};
  PF_InData inData{};
  PF_OutData outData{};
  PF_UtilCallbacks utils{};
  SPBasicSuite basic{};
  PF_Sampling8Suite1 sampling8{};
  PF_Sampling16Suite1 sampling16{};
  PF_SamplingFloatSuite1 samplingFloat{};
  PF_IterateFloatSuite1 iterateFloat{};
  PF_WorldSuite2 worldSuite{};
  PF_ColorParamSuite1 colorParam{};
  PF_ParamUtilsSuite1 paramUtils{};

  FailureTable failures;
  std::atomic<int> fills{0};
  std::atomic<int> iterates{0};
  std::atomic<int> pixelFormatQueries{0};

  // Iterators.
  std::atomic<int> threads{0};  // 0: all cores
  std::atomic<bool> interrupted{false};
  std::mutex poolMutex;
  std::unique_ptr<ThreadPool> pool;
  std::function<void(A_long, A_long)> progress;

  // Everything below is guarded by `mutex`.
  mutable std::mutex mutex;
  std::map<std::pair<std::string, int32_t>, SuiteCounts> suites;
  std::vector<std::string> acquireLog;
  std::vector<std::string> refusalLog;
  std::set<std::string> refused;
  std::optional<PF_PixelFloat> floatColor;
  std::optional<PF_PixelFormat> reportedFormat;
  std::vector<UiUpdate> uiUpdates;
  std::vector<std::string> protocolFaults;
  bool faultsExpected = false;

  ParamStore store;
  int checkouts = 0;
  int checkins = 0;
  std::vector<PF_ParamIndex> checkoutLog;
  PF_ParamDef layerParam{};
  // The layer and every registered parameter, in index order.
  std::vector<PF_ParamDef> atTime;
  std::vector<PF_ParamDef*> params;

  const World* layer = nullptr;
  PF_EffectWorld layerWorld{};  // what checkout_layer_pixels hands out
  std::optional<Depth> outputDepth;
  std::unique_ptr<World> output;
  PF_PreRenderInput preInput{};
  PF_PreRenderOutput preOutput{};
  PF_PreRenderCallbacks preCallbacks{};
  PF_PreRenderExtra preExtra{};
  PF_SmartRenderInput smartInput{};
  PF_SmartRenderCallbacks smartCallbacks{};
  PF_SmartRenderExtra smartExtra{};
  std::vector<LayerCheckout> layerCheckouts;
  std::set<A_long> checkedOutIds;
  int layerPixelCheckouts = 0;
  int layerPixelCheckins = 0;
};

// The state behind an effect reference; nullptr for none.
inline HostState* StateOf(PF_ProgPtr effect_ref) {
  return effect_ref ? effect_ref->state : nullptr;
}

// The calling thread's current host, for the callbacks without a reference.
HostState* CurrentState();
void SetCurrentState(HostState* state);

// The iterators' threads: those SetThreads asks for, else one per core.
int ThreadCount(const HostState& state);
// The pool of `threads` workers, made (or remade for another count) here so
// that one set of threads serves every iteration; the caller holds poolMutex.
ThreadPool& PoolFor(HostState& state, int threads);

// Each file wires the callbacks it answers into a new state.
void WireInteractCallbacks(HostState& state);
void WireUtilCallbacks(HostState& state);
void WireSuites(HostState& state);
void WireSmartRenderCallbacks(HostState& state);
void WireUnneededSlots(HostState& state);

// Notes a call of a slot the effect has no business calling, or a write to a
// record it may only read; the command it happened in fails. Takes
// `state.mutex`.
void RecordProtocolFault(HostState& state, std::string fault);

// Points the parameter array at the values of in_data's current time and the
// layer. Takes `state.mutex`.
void RefreshParams(HostState& state);
// Re-points the sampling suites' second slots after the sampler's failure mode
// changed.
void UpdateSamplerSlots(HostState& state);

}  // namespace sim
