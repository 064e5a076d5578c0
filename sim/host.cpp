/*
 * Builds the host's state, ties it to a thread and hands out its records. The current host is one
 * pointer per thread: construction and MakeCurrent set it, destruction clears it, and
 * ScopedCurrentHost puts the earlier one back. Thread count and interrupt flag are atomics, so
 * they can change while an iteration runs.
 */
#include "host.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host_records.h"
#include "host_state.h"
#include "poison.h"
#include "unexpected_faults.h"

namespace sim {
namespace {
thread_local HostState* tCurrent = nullptr;
}  // namespace

HostState* CurrentState() { return tCurrent; }
void SetCurrentState(HostState* state) { tCurrent = state; }

Host::State::State() {
  // FillInData and Poison overwrite whole records, so pointers and callbacks are set after them.
  // RefreshParams reads the time in inData.
  FillInData(inData);
  inData.effect_ref = &ref;
  inData.utils = &utils;
  inData.pica_basicP = &basic;
  FillOutData(outData);
  Poison(utils);
  layerParam.param_type = PF_Param_LAYER;
  Poison(layerParam.unused);
  WireInteractCallbacks(*this);
  WireUtilCallbacks(*this);
  WireSuites(*this);
  WireSmartRenderCallbacks(*this);
  WireUnneededSlots(*this);
  RefreshParams(*this);
}

Host::State::~State() {
  UnregisterWorld(&layerWorld);
  UnregisterWorld(&layerParam.u.ld);
}

Host::Host() : state_(std::make_unique<State>()) { MakeCurrent(); }

Host::~Host() {
  // Another host may have become current since, and its pointer must stay.
  if (tCurrent == state_.get()) tCurrent = nullptr;
  std::vector<std::string> unexpected;
  {
    // The faults are copied under the lock and handed on after its release.
    std::lock_guard lock(state_->mutex);
    if (!state_->faultsExpected) unexpected = state_->protocolFaults;
  }
  if (!unexpected.empty()) UnexpectedProtocolFaults(unexpected);
}

void Host::MakeCurrent() { tCurrent = state_.get(); }

ScopedCurrentHost::ScopedCurrentHost(Host& host) : previous_(tCurrent) { host.MakeCurrent(); }
ScopedCurrentHost::~ScopedCurrentHost() { tCurrent = previous_; }

PF_InData* Host::InData() { return &state_->inData; }
PF_OutData* Host::OutData() { return &state_->outData; }

PF_ParamDef** Host::Params() {
  // A refresh may resize the array, so a pointer from an earlier call can go stale once more
  // parameters are registered.
  RefreshParams(*state_);
  return state_->params.data();
}

void Host::SetTime(A_long time, A_long timeStep, A_u_long timeScale) {
  state_->inData.current_time = time;
  state_->inData.time_step = timeStep;
  state_->inData.time_scale = timeScale;
}

void Host::SetThreads(int threads) { state_->threads.store(threads > 0 ? threads : 0); }

std::exception_ptr Host::StartThreads() {
  // With one thread Iterate runs on its caller, so there is no pool to start.
  const int threads = ThreadCount(*state_);
  if (threads <= 1) return nullptr;
  const std::lock_guard lock(state_->poolMutex);
  return PoolFor(*state_, threads).Refusal();
}

void Host::Interrupt() { state_->interrupted.store(true); }
void Host::Resume() { state_->interrupted.store(false); }

void Host::SetProgressCallback(std::function<void(A_long done, A_long total)> callback) {
  state_->progress = std::move(callback);
}

const std::vector<PF_ParamDef>& Host::Registered() const { return state_->store.Registered(); }

void Host::ResetRegistration() {
  std::lock_guard lock(state_->mutex);
  state_->store.ResetRegistration();
}

PF_ParamDef& Host::Param(PF_ParamIndex index) {
  std::lock_guard lock(state_->mutex);
  return state_->store.Value(index);
}

const std::vector<UiUpdate>& Host::UiUpdates() const { return state_->uiUpdates; }

World* Host::Output() { return state_->output.get(); }

}  // namespace sim
