// The basic suite and the suites served through it. AcquireSuite and
// ReleaseSuite carry no effect reference and answer for the calling thread's
// current host; every other suite function finds its host through its
// effect reference (PF_GetPixelFormat, which has none, through the current
// host too).
#include <cstring>

#include "host_state.h"
#include "iterators.h"
#include "samplers.h"

namespace sim {
namespace {

std::string LedgerName(const char* name, int32_t version) {
  return std::string(name) + "/" + std::to_string(version);
}

// The table is built on each call because its entries are addresses inside this state. Name and
// version must both match exactly; a version not in the table finds nothing, with no falling back
// to another.
const void* SuiteOf(HostState& state, const char* name, int32_t version) {
  struct Served {
    const char* name;
    int32_t version;
    const void* suite;
  };
  const Served served[] = {
      {kPFSampling8Suite, kPFSampling8SuiteVersion1, &state.sampling8},
      {kPFSampling16Suite, kPFSampling16SuiteVersion1, &state.sampling16},
      {kPFSamplingFloatSuite, kPFSamplingFloatSuiteVersion1, &state.samplingFloat},
      {kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1, &state.iterateFloat},
      {kPFWorldSuite, kPFWorldSuiteVersion2, &state.worldSuite},
      {kPFColorParamSuite, kPFColorParamSuiteVersion1, &state.colorParam},
      {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion1, &state.paramUtils},
  };
  for (const Served& s : served) {
    if (version == s.version && std::strcmp(name, s.name) == 0) return s.suite;
  }
  return nullptr;
}

SPErr AcquireSuite(const char* name, int32_t version, const void** suite) {
  // Cleared first, so that an error return below leaves the caller a null pointer, not an old one.
  if (suite) *suite = nullptr;
  HostState* state = CurrentState();
  if (!state || !name || !suite) return kSuiteNotFoundError;
  if (const PF_Err err = state->failures.Check(Callback::AcquireSuite)) return err;
  std::lock_guard lock(state->mutex);
  // A name in `refused` is turned away in whatever version is asked for. It is logged like a suite
  // that does not exist, while a failure made to happen above leaves no entry.
  const void* found = state->refused.count(name) ? nullptr : SuiteOf(*state, name, version);
  if (!found) {
    state->refusalLog.push_back(LedgerName(name, version));
    return kSuiteNotFoundError;
  }
  ++state->suites[{name, version}].acquired;
  state->acquireLog.push_back(LedgerName(name, version));
  *suite = found;
  return kSPNoError;
}

// A release is counted even when nothing was held, so that the ledger shows
// the surplus; it answers an error then.
SPErr ReleaseSuite(const char* name, int32_t version) {
  HostState* state = CurrentState();
  if (!state || !name) return kSuiteNotFoundError;
  bool held;
  {
    std::lock_guard lock(state->mutex);
    SuiteCounts& counts = state->suites[{name, version}];
    // Counted before the failure check, unlike an acquire, so a release made to fail still shows
    // in the ledger. With 2 acquired, the second release gives 2 <= 2 and counts as held; a third
    // gives 3 <= 2 and does not.
    ++counts.released;
    held = counts.released <= counts.acquired;
  }
  if (const PF_Err err = state->failures.Check(Callback::ReleaseSuite)) return err;
  return held ? kSPNoError : kSuiteNotFoundError;
}

// For a sampler made to fail: it still fills the pixel, then answers the code.
template <typename Pixel,
          PF_Err (*Sample)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, Pixel*)>
PF_Err FailingSampler(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                      Pixel* dst_pixel) {
  HostState* state = StateOf(effect_ref);
  if (!state) return PF_Err_BAD_CALLBACK_PARAM;
  // Asked before sampling but answered after it: a failure that is due wins over the sampler's own
  // result, which is passed on when none is due.
  const PF_Err code = state->failures.Check(Callback::Sampler);
  const PF_Err err = Sample(effect_ref, x, y, params, dst_pixel);
  return code != PF_Err_NONE ? code : err;
}

// The format of any world our host made, or the one it was told to report.
PF_Err GetPixelFormat(const PF_EffectWorld* worldP, PF_PixelFormat* pixel_formatP) {
  HostState* state = CurrentState();
  if (state) {
    // Counted outside the lock, which is why the counter is atomic, and before the arguments are
    // checked, so calls with null pointers count too.
    state->pixelFormatQueries.fetch_add(1);
    if (const PF_Err err = state->failures.Check(Callback::GetPixelFormat)) return err;
  }
  if (!worldP || !pixel_formatP) return PF_Err_BAD_CALLBACK_PARAM;
  if (state) {
    std::lock_guard lock(state->mutex);
    // A format set to be reported is answered for whatever world is passed, without looking it up.
    if (state->reportedFormat) {
      *pixel_formatP = *state->reportedFormat;
      return PF_Err_NONE;
    }
  }
  // This works without a current host too, since the lookup takes only the world. An unknown world
  // is an error and leaves the caller's format as it was.
  const std::optional<Depth> depth = DepthOfWorld(worldP);
  if (!depth) return PF_Err_BAD_CALLBACK_PARAM;
  *pixel_formatP = PixelFormatOf(*depth);
  return PF_Err_NONE;
}

PF_Err GetFloatingPointColor(PF_ProgPtr effect_ref, const PF_ParamDef* color_param_def,
                             PF_PixelFloat* floating_point_colorP) {
  HostState* state = StateOf(effect_ref);
  if (!state || !color_param_def || !floating_point_colorP) return PF_Err_BAD_CALLBACK_PARAM;
  if (const PF_Err err = state->failures.Check(Callback::FloatColor)) return err;
  {
    std::lock_guard lock(state->mutex);
    // A colour set on the host replaces the parameter's own; the definition is then checked for
    // null but not read.
    if (state->floatColor) {
      *floating_point_colorP = *state->floatColor;
      return PF_Err_NONE;
    }
  }
  const PF_Pixel& c = color_param_def->u.cd.value;
  // Maps 0 to 0.0 and 255 to exactly 1.0; 128 becomes about 0.502.
  auto channel = [](A_u_char v) { return static_cast<PF_FpShort>(v) / 255.0f; };
  *floating_point_colorP = {channel(c.alpha), channel(c.red), channel(c.green), channel(c.blue)};
  return PF_Err_NONE;
}

PF_Err UpdateParamUI(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* defP) {
  HostState* state = StateOf(effect_ref);
  if (!state || !defP) return PF_Err_BAD_CALLBACK_PARAM;
  if (const PF_Err err = state->failures.Check(Callback::UpdateParamUI)) return err;
  std::lock_guard lock(state->mutex);
  state->uiUpdates.push_back({param_index, *defP});
  return PF_Err_NONE;
}

}  // namespace

void WireSuites(HostState& state) {
  state.basic.AcquireSuite = AcquireSuite;
  state.basic.ReleaseSuite = ReleaseSuite;
  state.iterateFloat.iterate = IterateFloat;
  state.worldSuite.PF_GetPixelFormat = GetPixelFormat;
  state.colorParam.PF_GetFloatingPointColorFromColorDef = GetFloatingPointColor;
  state.paramUtils.PF_UpdateParamUI = UpdateParamUI;
  UpdateSamplerSlots(state);
}

// The choice is fixed in the slots when this runs, so it has to run again after the sampler
// failure is switched on or off. With none active the effect gets the plain samplers, with no
// failure check in each call.
void UpdateSamplerSlots(HostState& state) {
  const bool failing = state.failures.Active(Callback::Sampler);
  state.sampling8.subpixel_sample =
      failing ? FailingSampler<PF_Pixel, subpixel_sample> : subpixel_sample;
  state.sampling16.subpixel_sample16 =
      failing ? FailingSampler<PF_Pixel16, subpixel_sample16> : subpixel_sample16;
  state.samplingFloat.subpixel_sample_float =
      failing ? FailingSampler<PF_PixelFloat, subpixel_sample_float> : subpixel_sample_float;
}

}  // namespace sim
