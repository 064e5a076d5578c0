// Our host: the host side of the effect API over in-memory images. It answers
// every callback and suite the effect uses, keeps a ledger that tests read,
// and can refuse a suite or fail a callback on request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "SPBasic.h"
#include "world.h"

namespace sim {

// Host callbacks that can be made to fail on request.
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
  Sampler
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
  // for the current host of the calling thread.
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
  // the current time of the parameters registered through add_param.
  PF_ParamDef** Params();

  // Behaviour on request.
  void SetThreads(int threads);  // iterator threads; 0 means all cores
  void RefuseSuite(const std::string& name);
  void FailCallback(Callback which, PF_Err code);
  void SetHostVersion(A_short major, A_short minor);
  void SetFloatColorAnswer(PF_PixelFloat color);        // instead of c / 255 per channel
  void SetReportedPixelFormat(PF_PixelFormat format);  // instead of the world's own format

  // Ledger.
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

  // Parameters: the records registered through add_param, in order, and the
  // stored value of each index (seeded from its registered record). A value
  // may vary over time through keyframes at a time in seconds; between
  // keyframes sliders, points and colours are interpolated linearly.
  const std::vector<PF_ParamDef>& Registered() const;
  PF_ParamDef& Param(PF_ParamIndex index);
  void AddKeyframe(PF_ParamIndex index, double seconds, const PF_ParamDef& value);
  const std::vector<UiUpdate>& UiUpdates() const;

  // Smart Render: the input layer at the current resolution, delivered by
  // checkout_layer / checkout_layer_pixels and as params[0]; the output world
  // made by checkout_output at the layer's depth (or SetOutputDepth), sized
  // and placed from the effect's result_rect.
  void SetLayer(const World* layer);
  void SetOutputDepth(Depth depth);
  PF_PreRenderExtra* PreRenderExtra(const PF_LRect& request);
  PF_SmartRenderExtra* SmartRenderExtra();
  const std::vector<LayerCheckout>& LayerCheckouts() const;
  World* Output();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace sim
