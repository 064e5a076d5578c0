#include "host.h"

#include "host_records.h"
#include "host_state.h"
#include "poison.h"

namespace sim {
namespace {
thread_local HostState* tCurrent = nullptr;
}  // namespace

HostState* CurrentState() { return tCurrent; }
void SetCurrentState(HostState* state) { tCurrent = state; }

Host::State::State() {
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
  if (tCurrent == state_.get()) tCurrent = nullptr;
}

void Host::MakeCurrent() { tCurrent = state_.get(); }

ScopedCurrentHost::ScopedCurrentHost(Host& host) : previous_(tCurrent) { host.MakeCurrent(); }
ScopedCurrentHost::~ScopedCurrentHost() { tCurrent = previous_; }

PF_InData* Host::InData() { return &state_->inData; }
PF_OutData* Host::OutData() { return &state_->outData; }

PF_ParamDef** Host::Params() {
  RefreshParams(*state_);
  return state_->params.data();
}

void Host::SetThreads(int threads) { state_->threads.store(threads > 0 ? threads : 0); }

std::exception_ptr Host::StartThreads() {
  const int threads = ThreadCount(*state_);
  if (threads <= 1) return nullptr;
  const std::lock_guard lock(state_->poolMutex);
  return PoolFor(*state_, threads).Refusal();
}

void Host::Interrupt() { state_->interrupted.store(true); }
void Host::Resume() { state_->interrupted.store(false); }

void Host::RefuseSuite(const std::string& name) {
  std::lock_guard lock(state_->mutex);
  state_->refused.insert(name);
}

void Host::FailCallback(Callback which, PF_Err code) {
  state_->failures.Fail(which, code);
  if (which == Callback::Sampler) UpdateSamplerSlots(*state_);
}

void Host::ThrowFromCallback(Callback which) {
  state_->failures.Throw(which);
  if (which == Callback::Sampler) UpdateSamplerSlots(*state_);
}

void Host::SetProgressCallback(std::function<void(A_long done, A_long total)> callback) {
  state_->progress = std::move(callback);
}

void Host::SetHostVersion(A_short major, A_short minor) { state_->inData.version = {major, minor}; }

void Host::SetFloatColorAnswer(PF_PixelFloat color) {
  std::lock_guard lock(state_->mutex);
  state_->floatColor = color;
}

void Host::SetReportedPixelFormat(PF_PixelFormat format) {
  std::lock_guard lock(state_->mutex);
  state_->reportedFormat = format;
}

int Host::AcquireCount(const std::string& name, int32_t version) const {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->suites.find({name, version});
  return found == state_->suites.end() ? 0 : found->second.acquired;
}

int Host::ReleaseCount(const std::string& name, int32_t version) const {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->suites.find({name, version});
  return found == state_->suites.end() ? 0 : found->second.released;
}

bool Host::AllSuitesReleased() const {
  std::lock_guard lock(state_->mutex);
  for (const auto& [suite, counts] : state_->suites) {
    if (counts.acquired != counts.released) return false;
  }
  return true;
}

std::vector<std::string> Host::AcquireLog() const {
  std::lock_guard lock(state_->mutex);
  return state_->acquireLog;
}

std::vector<std::string> Host::RefusalLog() const {
  std::lock_guard lock(state_->mutex);
  return state_->refusalLog;
}

int Host::CheckoutCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->checkouts;
}

int Host::CheckinCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->checkins;
}

std::vector<PF_ParamIndex> Host::CheckoutLog() const {
  std::lock_guard lock(state_->mutex);
  return state_->checkoutLog;
}

int Host::FillCount() const { return state_->fills.load(); }
int Host::IterateCount() const { return state_->iterates.load(); }
int Host::PixelFormatQueries() const { return state_->pixelFormatQueries.load(); }

int Host::LayerPixelCheckouts() const {
  std::lock_guard lock(state_->mutex);
  return state_->layerPixelCheckouts;
}

int Host::LayerPixelCheckins() const {
  std::lock_guard lock(state_->mutex);
  return state_->layerPixelCheckins;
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

void Host::AddKeyframe(PF_ParamIndex index, double seconds, const PF_ParamDef& value) {
  {
    std::lock_guard lock(state_->mutex);
    state_->store.AddKeyframe(index, seconds, value);
  }
  RefreshParams(*state_);
}

const std::vector<UiUpdate>& Host::UiUpdates() const { return state_->uiUpdates; }

const std::vector<LayerCheckout>& Host::LayerCheckouts() const { return state_->layerCheckouts; }

World* Host::Output() { return state_->output.get(); }

}  // namespace sim
