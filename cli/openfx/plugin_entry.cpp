// The OpenFX entry points: the one effect the binary holds, and its main
// entry, a guard around every action, since nothing may unwind into a host.
// A failure is said to the user through the host's message suite and
// answered with the status the API gives it.
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "effect_description.h"
#include "ofxImageEffect.h"
#include "ofx_suites.h"
#include "plugin_identity.h"
#include "plugin_instance.h"

namespace cli::openfx {
namespace {

OfxImageEffectHandle EffectOf(const void* handle) {
  return static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
}

OfxStatus CreateInstance(OfxImageEffectHandle effect) {
  PropertiesOf(effect).Set(kOfxPropInstanceData, new PluginInstance(effect));
  return kOfxStatOK;
}

OfxStatus DestroyInstance(OfxImageEffectHandle effect) {
  const Properties props = PropertiesOf(effect);
  delete static_cast<PluginInstance*>(props.Pointer(kOfxPropInstanceData));
  props.Set(kOfxPropInstanceData, static_cast<void*>(nullptr));
  return kOfxStatOK;
}

// The rays need the whole source, whatever part of the output is asked for.
OfxStatus RegionsOfInterest(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle outArgs) {
  const HostClip source = ClipOf(effect, kOfxImageEffectSimpleSourceClipName);
  OfxRectD rod{};
  const OfxTime time = Properties(inArgs).Double(kOfxPropTime);
  if (TheSuites().imageEffect->clipGetRegionOfDefinition(source.handle, time, &rod) != kOfxStatOK) {
    return kOfxStatReplyDefault;
  }
  const Properties out(outArgs);
  const std::string name =
      std::string("OfxImageClipPropRoI_") + kOfxImageEffectSimpleSourceClipName;
  const double corners[] = {rod.x1, rod.y1, rod.x2, rod.y2};
  for (int i = 0; i < 4; ++i) out.Set(name.c_str(), corners[i], i);
  return kOfxStatOK;
}

// The module renders straight colour: the output is premultiplied where the
// source is, and straight otherwise (an opaque source gives rays with alpha).
OfxStatus ClipPreferences(OfxImageEffectHandle effect, OfxPropertySetHandle outArgs) {
  const bool premultiplied =
      ClipOf(effect, kOfxImageEffectSimpleSourceClipName)
          .props.String(kOfxImageEffectPropPreMultiplication) == kOfxImagePreMultiplied;
  Properties(outArgs).Set(kOfxImageEffectPropPreMultiplication,
                          premultiplied ? kOfxImagePreMultiplied : kOfxImageUnPreMultiplied);
  return kOfxStatOK;
}

OfxStatus Load() {
  if (!FetchSuites()) return kOfxStatErrMissingHostFeature;
  ModuleControls();
  return kOfxStatOK;
}

OfxStatus Dispatch(const char* action, OfxImageEffectHandle effect, OfxPropertySetHandle inArgs,
                   OfxPropertySetHandle outArgs) {
  const std::string_view name(action);
  if (name == kOfxActionLoad) return Load();
  if (name == kOfxActionDescribe) return DescribeEffect(effect), kOfxStatOK;
  if (name == kOfxImageEffectActionDescribeInContext) return DescribeInContext(effect), kOfxStatOK;
  if (name == kOfxActionCreateInstance) return CreateInstance(effect);
  if (name == kOfxActionDestroyInstance) return DestroyInstance(effect);
  if (name == kOfxImageEffectActionRender) return InstanceOf(effect).Render(inArgs), kOfxStatOK;
  if (name == kOfxImageEffectActionGetRegionsOfInterest) {
    return RegionsOfInterest(effect, inArgs, outArgs);
  }
  if (name == kOfxImageEffectActionGetClipPreferences) return ClipPreferences(effect, outArgs);
  // The output covers the source (its region of definition is the default).
  return kOfxStatReplyDefault;
}

OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                    OfxPropertySetHandle outArgs) {
  if (!action) return kOfxStatErrBadHandle;
  void* const effect = const_cast<void*>(handle);
  try {
    if (!TheSuites().property && std::strcmp(action, kOfxActionLoad) != 0) {
      return kOfxStatErrMissingHostFeature;
    }
    return Dispatch(action, EffectOf(handle), inArgs, outArgs);
  } catch (const std::bad_alloc&) {
    SayToUser(effect, kOfxMessageError, std::string(kPluginLabel) + ": out of memory");
    return kOfxStatErrMemory;
  } catch (const std::exception& error) {
    SayToUser(effect, kOfxMessageError, std::string(kPluginLabel) + ": " + error.what());
  } catch (...) {
    SayToUser(effect, kOfxMessageError, std::string(kPluginLabel) + ": an unknown failure");
  }
  return kOfxStatFailed;
}

void StoreHost(OfxHost* host) { SetHost(host); }

OfxPlugin gPlugin{kOfxImageEffectPluginApi,
                  kOfxImageEffectPluginApiVersion,
                  kPluginIdentifier,
                  SOLVANE_VERSION_MAJOR,
                  SOLVANE_VERSION_MINOR,
                  &StoreHost,
                  &MainEntry};

}  // namespace
}  // namespace cli::openfx

// Exported with default visibility whatever the build's, since hosts skip a
// binary whose entry points they cannot see.
#if defined(_WIN32)
#define SOLVANE_OFX_EXPORT
#else
#define SOLVANE_OFX_EXPORT __attribute__((visibility("default")))
#endif

SOLVANE_OFX_EXPORT int OfxGetNumberOfPlugins(void) { return 1; }

SOLVANE_OFX_EXPORT OfxPlugin* OfxGetPlugin(int nth) {
  return nth == 0 ? &cli::openfx::gPlugin : nullptr;
}

SOLVANE_OFX_EXPORT OfxStatus OfxSetHost(const OfxHost* host) {
  cli::openfx::SetHost(host);
  return kOfxStatOK;
}
