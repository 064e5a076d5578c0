// MainEntry driven through our host by arbitrary bytes: a sequence of host
// actions and commands with any selector, in_data fields (quality, host
// version, times, downsampling and pixel aspect, zero and negative rationals
// included), parameter values over their whole types, layer sizes, origins
// and pixels, reported pixel formats, refused suites and failing or throwing
// callbacks. After every command the host checks what the effect owes it:
// a host error code, every suite released, every parameter checked in, no
// call of a slot it has no business calling and no write to a record it may
// only read.
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AE_EffectCBSuites.h"
#include "AE_EffectSuites.h"
#include "entry.h"
#include "host.h"
#include "host_probe.h"
#include "world.h"

namespace {

// Layers and requests stay this small, so that one input costs little.
constexpr A_long kMaxSide = 16;
// A ray's sample count grows with its length times the density, which the
// downsampling can make huge: past this many samples in one input the host
// cancels the command, as a host cancels a render that takes too long.
constexpr long kSampleBudget = 1 << 16;
constexpr PF_Err kCancelled = PF_Interrupt_CANCEL;

// What the effect may not touch is handed over as poisoned memory.
alignas(64) unsigned char gPoisoned[512];

template <typename Pixel>
using Sampler = PF_Err (*)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, Pixel*);

long gSamplesLeft = 0;
const SPBasicSuite* gHostBasic = nullptr;
template <typename Pixel>
Sampler<Pixel> gHostSampler = nullptr;
PF_Sampling8Suite1 gSampling8;
PF_Sampling16Suite1 gSampling16;
PF_SamplingFloatSuite1 gSamplingFloat;

template <typename Pixel>
PF_Err CountedSampler(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                      Pixel* dst) {
  if (gSamplesLeft-- <= 0) throw PF_Err{kCancelled};
  return gHostSampler<Pixel>(effect_ref, x, y, params, dst);
}

// Hands out our host's suites, the samplers counted.
template <typename Suite, typename Pixel>
void CountSamples(const void** suite, Suite* copy, Sampler<Pixel> Suite::*sampler) {
  *copy = *static_cast<const Suite*>(*suite);
  gHostSampler<Pixel> = copy->*sampler;
  copy->*sampler = CountedSampler<Pixel>;
  *suite = copy;
}

SPErr AcquireSuite(const char* name, int32_t version, const void** suite) {
  const SPErr err = gHostBasic->AcquireSuite(name, version, suite);
  if (err != kSPNoError || !name || !suite || !*suite || version != 1) return err;
  if (std::strcmp(name, kPFSampling8Suite) == 0) {
    CountSamples(suite, &gSampling8, &PF_Sampling8Suite1::subpixel_sample);
  } else if (std::strcmp(name, kPFSampling16Suite) == 0) {
    CountSamples(suite, &gSampling16, &PF_Sampling16Suite1::subpixel_sample16);
  } else if (std::strcmp(name, kPFSamplingFloatSuite) == 0) {
    CountSamples(suite, &gSamplingFloat, &PF_SamplingFloatSuite1::subpixel_sample_float);
  }
  return err;
}

SPErr ReleaseSuite(const char* name, int32_t version) {
  return gHostBasic->ReleaseSuite(name, version);
}

// The host's basic suite with acquire and release passed through the counting.
SPBasicSuite gCountingBasic;

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

// Edge values come up more often than a uniform choice would give them.
template <typename T>
T Value(FuzzedDataProvider& in) {
  constexpr T kEdges[] = {0,
                          1,
                          static_cast<T>(-1),
                          2,
                          16,
                          static_cast<T>(65536),
                          std::numeric_limits<T>::min(),
                          std::numeric_limits<T>::max()};
  if (in.ConsumeBool()) return kEdges[in.ConsumeIntegralInRange<std::size_t>(0, 7)];
  return in.ConsumeIntegral<T>();
}

PF_RationalScale Rational(FuzzedDataProvider& in) {
  return {Value<A_long>(in), Value<A_u_long>(in)};
}

float AnyFloat(FuzzedDataProvider& in) {
  const uint32_t bits = in.ConsumeIntegral<uint32_t>();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

const char* const kSuiteNames[] = {kPFSampling8Suite,    kPFSampling16Suite, kPFSamplingFloatSuite,
                                   kPFIterateFloatSuite, kPFWorldSuite,      kPFColorParamSuite,
                                   kPFParamUtilsSuite};

const PF_PixelFormat kFormats[] = {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64,
                                   PF_PixelFormat_ARGB128, PF_PixelFormat_INVALID};

// One input's host and what the effect has been lent.
struct Session {
  sim::Host host;
  sim::HostProbe probe{host};
  std::unique_ptr<sim::World> layer;
  std::set<PF_Err> injected;
  bool checkoutThrows = false;
  bool registered = false;  // the last parameter set-up succeeded
};

void SetInData(FuzzedDataProvider& in, PF_InData* in_data) {
  switch (in.ConsumeIntegralInRange(0, 10)) {
    case 0:
      in_data->quality = Value<A_long>(in);
      break;
    case 1:
      in_data->version = {Value<A_short>(in), Value<A_short>(in)};
      break;
    case 2:
      in_data->current_time = Value<A_long>(in);
      break;
    case 3:
      in_data->time_step = Value<A_long>(in);
      break;
    case 4:
      in_data->time_scale = Value<A_u_long>(in);
      break;
    case 5:
      in_data->width = Value<A_long>(in);
      break;
    case 6:
      in_data->height = Value<A_long>(in);
      break;
    case 7:
      in_data->downsample_x = Rational(in);
      break;
    case 8:
      in_data->downsample_y = Rational(in);
      break;
    case 9:
      in_data->pixel_aspect_ratio = Rational(in);
      break;
    default:
      in_data->pica_basicP = in.ConsumeBool() ? &gCountingBasic : nullptr;
      break;
  }
}

// Any field of the record, whatever its type: the union's value fields, the
// type itself and the flags.
void SetParamField(FuzzedDataProvider& in, PF_ParamDef* def) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      def->u.fd.value = Value<PF_Fixed>(in);
      break;
    case 1:
      def->u.td.x_value = Value<PF_Fixed>(in);
      def->u.td.y_value = Value<PF_Fixed>(in);
      break;
    case 2:
      def->u.pd.value = Value<A_long>(in);
      break;
    case 3:
      def->u.bd.value = Value<A_long>(in);
      break;
    case 4:
      def->u.cd.value = {in.ConsumeIntegral<A_u_char>(), in.ConsumeIntegral<A_u_char>(),
                         in.ConsumeIntegral<A_u_char>(), in.ConsumeIntegral<A_u_char>()};
      break;
    case 5:
      def->param_type = Value<PF_ParamType>(in);
      break;
    case 6:
      def->ui_flags = Value<A_long>(in);
      break;
    default:
      def->flags = Value<A_long>(in);
      break;
  }
}

void SetParam(FuzzedDataProvider& in, Session& s) {
  const PF_ParamIndex index = in.ConsumeIntegralInRange<PF_ParamIndex>(1, 7);
  if (in.ConsumeBool()) return SetParamField(in, &s.host.Param(index));
  PF_ParamDef key = s.host.Param(index);
  SetParamField(in, &key);
  const double seconds = static_cast<double>(Value<A_long>(in)) / 4.0;
  s.probe.AddKeyframe(index, seconds, key);
}

void SetLayer(FuzzedDataProvider& in, Session& s) {
  const auto depth = static_cast<sim::Depth>(in.ConsumeIntegralInRange(0, 2));
  const A_long width = in.ConsumeIntegralInRange<A_long>(0, kMaxSide);
  const A_long height = in.ConsumeIntegralInRange<A_long>(0, kMaxSide);
  const A_long originX = Value<A_long>(in), originY = Value<A_long>(in);
  auto layer = std::make_unique<sim::World>(width, height, depth, originX, originY);
  const std::vector<uint8_t> pixels = in.ConsumeBytes<uint8_t>(layer->Bytes().size());
  std::copy(pixels.begin(), pixels.end(), reinterpret_cast<uint8_t*>(layer->Bytes().data()));
  s.host.SetLayer(layer.get());
  s.host.SetOutputDepth(depth);
  s.layer = std::move(layer);
}

void SetFailure(FuzzedDataProvider& in, Session& s) {
  const auto which = static_cast<sim::Callback>(
      in.ConsumeIntegralInRange<int>(0, static_cast<int>(sim::Callback::Sampler)));
  bool throws = false;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      s.probe.FailCallback(which, PF_Err_NONE);
      break;
    case 1:
      s.probe.ThrowFromCallback(which);
      throws = true;
      break;
    default: {
      const PF_Err code = Value<PF_Err>(in);
      s.injected.insert(code);
      s.probe.FailCallback(which, code);
      break;
    }
  }
  if (which == sim::Callback::CheckoutParam) s.checkoutThrows = throws;
}

// A request of at most kMaxSide in each direction, anywhere.
PF_LRect Request(FuzzedDataProvider& in) {
  auto edge = [&](A_long from) {
    const int64_t to = static_cast<int64_t>(from) + in.ConsumeIntegralInRange(-2, kMaxSide);
    return static_cast<A_long>(std::clamp<int64_t>(to, std::numeric_limits<A_long>::min(),
                                                   std::numeric_limits<A_long>::max()));
  };
  const A_long left = Value<A_long>(in), top = Value<A_long>(in);
  return {left, top, edge(left), edge(top)};
}

PF_Cmd Selector(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 7) == 0) return Value<PF_Cmd>(in);
  // The host's selectors and the first one past them.
  return in.ConsumeIntegralInRange<PF_Cmd>(PF_Cmd_ABOUT, PF_Cmd_SMART_RENDER + 1);
}

// A host sends these only to an effect whose parameters it has: the
// parameter array is as long as the registration made it.
bool ReadsParameters(PF_Cmd cmd) {
  switch (cmd) {
    case PF_Cmd_RENDER:
    case PF_Cmd_USER_CHANGED_PARAM:
    case PF_Cmd_UPDATE_PARAMS_UI:
    case PF_Cmd_SMART_PRE_RENDER:
    case PF_Cmd_SMART_RENDER:
      return true;
    default:
      return false;
  }
}

bool Answered(PF_Cmd cmd) {
  return ReadsParameters(cmd) || cmd == PF_Cmd_ABOUT || cmd == PF_Cmd_GLOBAL_SETUP ||
         cmd == PF_Cmd_PARAMS_SETUP;
}

// Codes the effect may answer: its own, the ones our host answers when
// misused, and those the host was made to fail with.
bool KnownResult(const Session& s, PF_Err err) {
  switch (err) {
    case PF_Err_NONE:
    case PF_Err_OUT_OF_MEMORY:
    case PF_Err_INVALID_INDEX:
    case PF_Err_BAD_CALLBACK_PARAM:
    case kCancelled:
      return true;
    default:
      return s.injected.count(err) != 0;
  }
}

void SendCommand(FuzzedDataProvider& in, Session& s) {
  sim::Host& host = s.host;
  const PF_Cmd cmd = Selector(in);
  if (ReadsParameters(cmd) && !s.registered) return;
  auto* poisoned = reinterpret_cast<PF_LayerDef*>(gPoisoned);
  PF_LayerDef* output = poisoned;
  void* extra = gPoisoned;
  std::unique_ptr<sim::World> classicOutput;
  if (cmd == PF_Cmd_RENDER) {
    // The host renders the output at the layer's depth.
    const sim::Depth depth = s.layer ? s.layer->depth() : sim::Depth::k8;
    classicOutput = std::make_unique<sim::World>(in.ConsumeIntegralInRange<A_long>(0, kMaxSide),
                                                 in.ConsumeIntegralInRange<A_long>(0, kMaxSide),
                                                 depth, Value<A_long>(in), Value<A_long>(in));
    output = classicOutput->get();
  } else if (cmd == PF_Cmd_SMART_PRE_RENDER) {
    extra = host.PreRenderExtra(Request(in));
  } else if (cmd == PF_Cmd_SMART_RENDER) {
    extra = in.ConsumeBool() ? host.SmartRenderExtra() : host.SmartRenderExtra(Request(in));
  } else if (cmd == PF_Cmd_PARAMS_SETUP) {
    host.ResetRegistration();
  } else if (cmd == PF_Cmd_ABOUT) {
    const std::string message = in.ConsumeRandomLengthString(PF_MAX_EFFECT_MSG_LEN);
    std::memcpy(host.OutData()->return_msg, message.c_str(), message.size() + 1);
  }

  const int openBefore = s.probe.CheckoutCount() - s.probe.CheckinCount();
  // An answered command goes through the host's checks of what the effect
  // calls and writes; for any other, nothing may be read or written.
  const PF_Err err = Answered(cmd)
                         ? host.Send(MainEntry, cmd, output, extra)
                         : MainEntry(cmd, reinterpret_cast<PF_InData*>(gPoisoned),
                                     reinterpret_cast<PF_OutData*>(gPoisoned),
                                     reinterpret_cast<PF_ParamDef**>(gPoisoned), output, extra);

  Require(s.probe.ProtocolFaults().empty());
  if (cmd == PF_Cmd_PARAMS_SETUP) s.registered = err == PF_Err_NONE;
  Require(!Answered(cmd) || KnownResult(s, err));
  Require(Answered(cmd) || err == PF_Err_NONE);
  Require(s.probe.AllSuitesReleased());
  // A checkout that threw handed out no record to check in.
  const int opened = s.probe.CheckoutCount() - s.probe.CheckinCount() - openBefore;
  Require(opened == 0 || (s.checkoutThrows && opened == 1));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ASAN_POISON_MEMORY_REGION(gPoisoned, sizeof gPoisoned);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Session s;
  s.host.SetThreads(1);
  gHostBasic = s.host.InData()->pica_basicP;
  gCountingBasic = *gHostBasic;
  gCountingBasic.AcquireSuite = AcquireSuite;
  gCountingBasic.ReleaseSuite = ReleaseSuite;
  s.host.InData()->pica_basicP = &gCountingBasic;
  gSamplesLeft = kSampleBudget;
  if (in.ConsumeBool()) {
    Require(MainEntry(PF_Cmd_PARAMS_SETUP, s.host.InData(), s.host.OutData(), s.host.Params(),
                      nullptr, nullptr) == PF_Err_NONE);
    s.registered = true;
  }
  for (int step = 0; step < 24 && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange(0, 9)) {
      case 0:
        SetInData(in, s.host.InData());
        break;
      case 1:
        SetParam(in, s);
        break;
      case 2:
        SetLayer(in, s);
        break;
      case 3:
        SetFailure(in, s);
        break;
      case 4:
        s.probe.RefuseSuite(kSuiteNames[in.ConsumeIntegralInRange(0, 6)]);
        break;
      case 5:
        s.probe.SetReportedPixelFormat(in.ConsumeBool() ? kFormats[in.ConsumeIntegralInRange(0, 3)]
                                                        : Value<PF_PixelFormat>(in));
        break;
      case 6:
        s.probe.SetHostVersion(Value<A_short>(in), Value<A_short>(in));
        s.probe.SetFloatColorAnswer({AnyFloat(in), AnyFloat(in), AnyFloat(in), AnyFloat(in)});
        break;
      default:
        SendCommand(in, s);
        break;
    }
  }
  s.host.SetLayer(nullptr);
  return 0;
}
