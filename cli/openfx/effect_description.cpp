/*
 * Answers a host's two describe steps by writing properties, clips and parameters onto the
 * descriptor it passes in. DescribeEffect sets what holds for the whole effect and needs no
 * module, while DescribeInContext also asks ModuleControls for the parameter list and so can throw
 * when the module cannot be set up. Both go through the suites, which have to be fetched before
 * either is called.
 */
#include "effect_description.h"

#include <mutex>
#include <optional>

#include "effect_session.h"
#include "module_location.h"
#include "ofx_params.h"
#include "ofx_suites.h"
#include "plugin_identity.h"

namespace cli::openfx {
namespace {

Properties DefineClip(OfxImageEffectHandle descriptor, const char* name) {
  OfxPropertySetHandle props = nullptr;
  TheSuites().imageEffect->clipDefine(descriptor, name, &props);
  const Properties clip(props);
  clip.Set(kOfxImageEffectPropSupportedComponents, kOfxImageComponentRGBA, 0);
  clip.Set(kOfxImageEffectPropSupportedComponents, kOfxImageComponentRGB, 1);
  // The rays need the whole layer at once.
  clip.Set(kOfxImageEffectPropSupportsTiles, 0);
  return clip;
}

}  // namespace

const std::vector<Control>& ModuleControls() {
  static std::mutex mutex;
  static std::optional<std::vector<Control>> controls;
  const std::lock_guard lock(mutex);
  // The session is a temporary that ends with this statement; only its controls are kept. If
  // finding or setting up the module throws, the optional stays empty and the next call tries
  // again.
  if (!controls) controls = EffectSession(FindModule(kModuleFromPlugin)).controls();
  // The reference may outlive the lock because the list is not changed once filled.
  return *controls;
}

void DescribeEffect(OfxImageEffectHandle descriptor) {
  const Properties effect = PropertiesOf(descriptor);
  effect.Set(kOfxPropLabel, kPluginLabel);
  effect.Set(kOfxImageEffectPluginPropGrouping, kPluginGrouping);
  effect.Set(kOfxPropPluginDescription, kPluginDescription);
  effect.Set(kOfxImageEffectPropSupportedContexts, kOfxImageEffectContextFilter, 0);
  effect.Set(kOfxImageEffectPropSupportedContexts, kOfxImageEffectContextGeneral, 1);
  const char* depths[] = {kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthHalf, kOfxBitDepthFloat};
  for (int i = 0; i < 4; ++i) effect.Set(kOfxImageEffectPropSupportedPixelDepths, depths[i], i);
  // Each instance holds a session with the module of its own, which renders
  // one frame at a time on its own threads.
  effect.Set(kOfxImageEffectPluginRenderThreadSafety, kOfxImageEffectRenderInstanceSafe);
  effect.Set(kOfxImageEffectPluginPropHostFrameThreading, 0);
  effect.Set(kOfxImageEffectPropSupportsTiles, 0);
  effect.Set(kOfxImageEffectPropSupportsMultiResolution, 1);
  effect.Set(kOfxImageEffectPropSupportsMultipleClipPARs, 0);
  effect.Set(kOfxImageEffectPropSupportsMultipleClipDepths, 0);
  effect.Set(kOfxImageEffectPropTemporalClipAccess, 0);
}

void DescribeInContext(OfxImageEffectHandle descriptor) {
  // The context is not passed in, so filter and general get the same two clips and the same
  // parameters.
  DefineClip(descriptor, kOfxImageEffectSimpleSourceClipName);
  DefineClip(descriptor, kOfxImageEffectOutputClipName);
  OfxParamSetHandle params = nullptr;
  TheSuites().imageEffect->getParamSet(descriptor, &params);
  DefineParams(params, ModuleControls());
}

}  // namespace cli::openfx
