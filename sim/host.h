// Our host: the host side of the effect API over in-memory images, as every
// front end drives it. It answers every callback and suite the effect uses;
// the ledger it keeps and the faults it can be made to show are reached
// through HostProbe (host_probe.h), for tests.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AE_EffectCB.h"
#include "AE_EffectCBSuites.h"
#include "AE_EffectSuites.h"
#include "SPBasic.h"
#include "world.h"

namespace sim {

// What AcquireSuite and ReleaseSuite answer for a suite the host does not
// serve, refuses or does not hold.
inline constexpr SPErr kSuiteNotFoundError = 0x53214664;

struct UiUpdate {
  PF_ParamIndex index;
  PF_ParamDef def;
};

class Host {
 public:
  // The host becomes the current host of the constructing thread: the basic
  // suite's AcquireSuite/ReleaseSuite, which carry no effect reference, answer
  // for the current host of the calling thread (the iterator's own threads
  // have their host current). A destroyed host stops being current only on
  // the destroying thread; other threads make another host current first.
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  void MakeCurrent();

  // The records handed to the effect, wired to this host. Defaults: API
  // version 13.0, high quality, time 0/1/1, no downsampling, square pixels.
  PF_InData* InData();
  PF_OutData* OutData();
  // Eight entries; entry 0 is the input layer (SetLayer), 1..7 the values at
  // the current time of the parameters registered through add_param,
  // refreshed at every call.
  PF_ParamDef** Params();

  // The time of the frame the next commands are about, in time_scale units
  // per second, as in_data carries it; parameters are read at it.
  void SetTime(A_long time, A_long timeStep, A_u_long timeScale);
  void SetThreads(int threads);  // iterator threads; 0 (or less) means all cores
  // Starts those threads now rather than at the first iteration, which then
  // uses them. A thread the system will not start leaves the others to
  // work; what refused it is answered, null when all started.
  std::exception_ptr StartThreads();
  // Stops the iterations running on this host, and those started until
  // Resume: each ends at its next chunk of rows with PF_Interrupt_CANCEL, as a
  // host ends a render the user cancels. Thread-safe.
  void Interrupt();
  void Resume();
  // Called on the iterating thread as rows complete, at most every few tens of
  // milliseconds and once at the end: `done` runs from the iterator's
  // progress_base to `total`, its progress_final.
  void SetProgressCallback(std::function<void(A_long done, A_long total)> callback);

  // Parameters: the records registered through add_param, in order, and the
  // stored value of each index (seeded from its registered record). A value
  // may vary over time through keyframes (HostProbe::AddKeyframe) at a time
  // in seconds (a checkout at
  // what_time reads what_time / time_scale); between keyframes sliders, points
  // and colours are interpolated linearly, rounded to the nearest 16.16 value
  // or channel; popups and checkboxes hold the last keyframe at or before the
  // time (or the first). Once an index has keyframes, they alone decide its
  // value. Params()[i] is the stored record itself for an index without
  // keyframes, else its value at in_data's current time.
  const std::vector<PF_ParamDef>& Registered() const;
  // Forgets the registered records, so the effect registers afresh from index
  // 1 (the driver's ParamsSetup does this); values and keyframes stay until
  // the registration seeds them again.
  void ResetRegistration();
  // The stored record of an index (1 or above; below throws std::out_of_range).
  PF_ParamDef& Param(PF_ParamIndex index);
  // The parameter UI updates the effect asked for, in order.
  const std::vector<UiUpdate>& UiUpdates() const;

  // Smart Render: the input layer at the current resolution, delivered by
  // checkout_layer / checkout_layer_pixels and as params[0]; the output world
  // made by checkout_output at the layer's depth (or SetOutputDepth), sized
  // and placed from the effect's result_rect. The layer is lent: it must
  // outlive its use, until SetLayer(nullptr) or another layer.
  void SetLayer(const World* layer);
  void SetOutputDepth(Depth depth);
  // A new frame: the request for SMART_PRE_RENDER, whose checkouts it forgets.
  PF_PreRenderExtra* PreRenderExtra(const PF_LRect& request);
  // The record for SMART_RENDER, requesting what the pre-render was asked
  // for (or `request`). Makes the output world from the pre-render's
  // result_rect (width right - left, origin (left, top)), cleared to 0; a test
  // may overwrite it before sending the command.
  PF_SmartRenderExtra* SmartRenderExtra();
  PF_SmartRenderExtra* SmartRenderExtra(const PF_LRect& request);
  World* Output();

  // One command sent to an effect's entry point with this host's records, the
  // host current on this thread and the parameter array at in_data's current
  // time. A call of a slot the effect has no business calling fails the
  // command with PF_Err_INVALID_CALLBACK; a write to a record it may only
  // read (in_data, the callback tables and suites, the parameter array, the
  // Smart Render records; out_data beyond what the command sets) with
  // PF_Err_INTERNAL_STRUCT_DAMAGED.
  // A host that ends with such faults, unless its HostProbe expected them,
  // hands them to UnexpectedProtocolFaults (unexpected_faults.h).
  PF_Err Send(PF_EntryPointFunc entry, PF_Cmd cmd, PF_LayerDef* output, void* extra);

  struct State;

 private:
  friend class HostProbe;
  std::unique_ptr<State> state_;
};

// Makes a host current on this thread for its lifetime, then restores the
// host that was current before.
class ScopedCurrentHost {
 public:
  explicit ScopedCurrentHost(Host& host);
  ~ScopedCurrentHost();
  ScopedCurrentHost(const ScopedCurrentHost&) = delete;
  ScopedCurrentHost& operator=(const ScopedCurrentHost&) = delete;

 private:
  Host::State* previous_;
};

}  // namespace sim
