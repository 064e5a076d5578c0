/*
 * Reads and changes the state of the host it was given. Requests for faults go into the failure
 * table or into fields the callbacks consult, and ledger queries copy counters and logs out.
 * Fields guarded by the state's mutex are mostly reached through a short lock or through Locked,
 * while the failure table and the fill, iterate and format counters are atomics and need none.
 */
#include "host_probe.h"

#include <mutex>

#include "host_state.h"

namespace sim {
namespace {

// A copy of one of the ledger's records, taken under the host's lock.
template <typename Value>
Value Locked(const HostState& state, Value HostState::*record) {
  std::lock_guard lock(state.mutex);
  // The return value is copied before the guard releases the lock, so the caller owns a snapshot
  // that later calls do not change.
  return state.*record;
}

}  // namespace

Host::State& HostProbe::state() const { return *host_.state_; }

void HostProbe::RefuseSuite(const std::string& name) {
  std::lock_guard lock(state().mutex);
  state().refused.insert(name);
}

void HostProbe::FailCallback(Callback which, PF_Err code) {
  state().failures.Fail(which, code);
  // The failure table alone is not enough for the sampler: its suites' slots depend on the failure
  // mode and are set again after each change.
  if (which == Callback::Sampler) UpdateSamplerSlots(state());
}

void HostProbe::ThrowFromCallback(Callback which) {
  state().failures.Throw(which);
  if (which == Callback::Sampler) UpdateSamplerSlots(state());
}

void HostProbe::SetHostVersion(A_short major, A_short minor) {
  state().inData.version = {major, minor};
}

void HostProbe::SetFloatColorAnswer(PF_PixelFloat color) {
  std::lock_guard lock(state().mutex);
  state().floatColor = color;
}

void HostProbe::SetReportedPixelFormat(PF_PixelFormat format) {
  std::lock_guard lock(state().mutex);
  state().reportedFormat = format;
}

void HostProbe::AddKeyframe(PF_ParamIndex index, double seconds, const PF_ParamDef& value) {
  {
    // The lock ends before RefreshParams, which takes the same non-recursive mutex and would
    // deadlock.
    std::lock_guard lock(state().mutex);
    state().store.AddKeyframe(index, seconds, value);
  }
  // An index that gains its first keyframe moves from the stored record to a value computed for
  // the current time, so the array has to be pointed anew.
  RefreshParams(state());
}

int HostProbe::AcquireCount(const std::string& name, int32_t version) const {
  std::lock_guard lock(state().mutex);
  // A lookup with find leaves no empty entry behind for a suite that was never acquired; it counts
  // as 0.
  const auto found = state().suites.find({name, version});
  return found == state().suites.end() ? 0 : found->second.acquired;
}

int HostProbe::ReleaseCount(const std::string& name, int32_t version) const {
  std::lock_guard lock(state().mutex);
  const auto found = state().suites.find({name, version});
  return found == state().suites.end() ? 0 : found->second.released;
}

bool HostProbe::AllSuitesReleased() const {
  std::lock_guard lock(state().mutex);
  for (const auto& [suite, counts] : state().suites) {
    // Compared suite by suite, so that counts of 2/1 and 1/2 do not cancel out. With no suite
    // acquired the answer is true.
    if (counts.acquired != counts.released) return false;
  }
  return true;
}

std::vector<std::string> HostProbe::AcquireLog() const {
  return Locked(state(), &HostState::acquireLog);
}

std::vector<std::string> HostProbe::RefusalLog() const {
  return Locked(state(), &HostState::refusalLog);
}

int HostProbe::CheckoutCount() const { return Locked(state(), &HostState::checkouts); }

int HostProbe::CheckinCount() const { return Locked(state(), &HostState::checkins); }

std::vector<PF_ParamIndex> HostProbe::CheckoutLog() const {
  return Locked(state(), &HostState::checkoutLog);
}

int HostProbe::FillCount() const { return state().fills.load(); }
int HostProbe::IterateCount() const { return state().iterates.load(); }
int HostProbe::PixelFormatQueries() const { return state().pixelFormatQueries.load(); }

int HostProbe::LayerPixelCheckouts() const {
  return Locked(state(), &HostState::layerPixelCheckouts);
}

int HostProbe::LayerPixelCheckins() const {
  return Locked(state(), &HostState::layerPixelCheckins);
}

const std::vector<LayerCheckout>& HostProbe::LayerCheckouts() const {
  return state().layerCheckouts;
}

std::vector<std::string> HostProbe::ProtocolFaults() const {
  return Locked(state(), &HostState::protocolFaults);
}

void HostProbe::ExpectProtocolFaults() {
  std::lock_guard lock(state().mutex);
  // Read when the host is destroyed, so it must be set before then; faults are still recorded.
  state().faultsExpected = true;
}

}  // namespace sim
