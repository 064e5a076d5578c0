// What tests and fuzz targets see of our host beyond what a front end uses:
// the ledger it keeps of the effect's calls, and the faults it can be made to
// show (a refused suite, a failing or throwing callback, another host
// version, other answers). A probe is a view of one host; it holds nothing of
// its own, so any number of them may be made over the same host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host.h"

namespace sim {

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

struct LayerCheckout {
  PF_ParamIndex index;
  A_long checkoutId;
  PF_RenderRequest request;
  A_long time, timeStep;
  A_u_long timeScale;
};

class HostProbe {
 public:
  explicit HostProbe(Host& host) : host_(host) {}

  // Faults on request.
  void RefuseSuite(const std::string& name);  // every version: an error and no suite
  // The callback returns `code` without doing its work; PF_Err_NONE restores
  // it. A failing sampler still fills its pixel.
  void FailCallback(Callback which, PF_Err code);
  // The callback throws std::bad_alloc instead of doing its work, as a host
  // out of memory may; FailCallback(which, PF_Err_NONE) restores it. A
  // checkin or a release throws once it has ended its record or suite, so the
  // ledger still balances.
  void ThrowFromCallback(Callback which);
  void SetHostVersion(A_short major, A_short minor);
  void SetFloatColorAnswer(PF_PixelFloat color);       // instead of c / 255 per channel
  void SetReportedPixelFormat(PF_PixelFormat format);  // instead of the world's own format
  // The value of an index at a time in seconds, as Host::Param describes.
  void AddKeyframe(PF_ParamIndex index, double seconds, const PF_ParamDef& value);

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
  // The checkout_layer calls of the current frame, in order.
  const std::vector<LayerCheckout>& LayerCheckouts() const;

  // The protocol faults Host::Send caught, in order, as "called utils->blend"
  // or "command 11 wrote PF_OutData byte 80".
  std::vector<std::string> ProtocolFaults() const;
  // For tests of the checks themselves: the host's faults are not handed to
  // UnexpectedProtocolFaults when it ends.
  void ExpectProtocolFaults();

 private:
  Host::State& state() const;

  Host& host_;
};

}  // namespace sim
