// Our host: the host side of the effect API over in-memory images. It answers
// every callback and suite the effect uses, keeps a ledger that tests read,
// and can refuse a suite or fail a callback on request.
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

// Host callbacks that can be made to fail on request. The basic suite's
// AcquireSuite and ReleaseSuite count among them; the last three answer no
// error code and can only be made to throw.
enum class Callback {
  CheckoutParam,
  CheckinParam,
  AddParam,
  CheckoutLayer,
  CheckoutLayerPixels,
  CheckoutOutput,
  Fill,
  Iterate,
  Iterate16,
  IterateFloat,
  UpdateParamUI,
  FloatColor,
  GetPixelFormat,
  Sampler,
  AcquireSuite,
  ReleaseSuite,
  SquareRoot,
  Sprintf,
  Strcpy
};

struct UiUpdate {
  PF_ParamIndex index;
  PF_ParamDef def;
};

struct LayerCheckout {
  PF_ParamIndex index;
  A_long checkoutId;
  PF_RenderRequest request;
  A_long time, timeStep;
  A_u_long timeScale;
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

  // Behaviour on request.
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
  void RefuseSuite(const std::string& name);  // every version: an error and no suite
  // The callback returns `code` without doing its work; PF_Err_NONE restores
  // it. A failing sampler still fills its pixel.
  void FailCallback(Callback which, PF_Err code);
  // The callback throws std::bad_alloc instead of doing its work, as a host
  // out of memory may; FailCallback(which, PF_Err_NONE) restores it. A
  // checkin or a release throws once it has ended its record or suite, so the
  // ledger still balances.
  void ThrowFromCallback(Callback which);
  // Called on the iterating thread as rows complete, at most every few tens of
  // milliseconds and once at the end: `done` runs from the iterator's
  // progress_base to `total`, its progress_final.
  void SetProgressCallback(std::function<void(A_long done, A_long total)> callback);
  void SetHostVersion(A_short major, A_short minor);
  void SetFloatColorAnswer(PF_PixelFloat color);       // instead of c / 255 per channel
  void SetReportedPixelFormat(PF_PixelFormat format);  // instead of the world's own format

  // Ledger. Only acquires that handed out a suite count; RefusalLog lists the
  // others ("name/version"). Parameter checkouts and checkins count every
  // call, a failed one too, since the effect checks in whatever the checkout
  // answered.
  int AcquireCount(const std::string& name, int32_t version) const;
  int ReleaseCount(const std::string& name, int32_t version) const;
  bool AllSuitesReleased() const;
  std::vector<std::string> AcquireLog() const;  // "name/version", in order
  int CheckoutCount() const;
  int CheckinCount() const;
  std::vector<PF_ParamIndex> CheckoutLog() const;
  int FillCount() const;
  int IterateCount() const;
  int PixelFormatQueries() const;
  std::vector<std::string> RefusalLog() const;
  int LayerPixelCheckouts() const;
  int LayerPixelCheckins() const;

  // Parameters: the records registered through add_param, in order, and the
  // stored value of each index (seeded from its registered record). A value
  // may vary over time through keyframes at a time in seconds (a checkout at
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
  void AddKeyframe(PF_ParamIndex index, double seconds, const PF_ParamDef& value);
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
  const std::vector<LayerCheckout>& LayerCheckouts() const;
  World* Output();

  // One command sent to an effect's entry point with this host's records, the
  // host current on this thread and the parameter array at in_data's current
  // time. A call of a slot the effect has no business calling fails the
  // command with PF_Err_INVALID_CALLBACK; a write to a record it may only
  // read (in_data, the callback tables and suites, the parameter array, the
  // Smart Render records; out_data beyond what the command sets) with
  // PF_Err_INTERNAL_STRUCT_DAMAGED.
  PF_Err Send(PF_EntryPointFunc entry, PF_Cmd cmd, PF_LayerDef* output, void* extra);
  // Those faults, in order, as "called utils->blend" or "command 11 wrote
  // PF_OutData byte 80".
  std::vector<std::string> ProtocolFaults() const;
  // For tests of the checks themselves: this host's faults are left out of
  // ProtocolFaultsInProcess.
  void ExpectProtocolFaults();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The protocol faults of every host of this process that did not expect
// them, so that a test run can show that none happened.
std::vector<std::string> ProtocolFaultsInProcess();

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
