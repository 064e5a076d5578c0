// One instance of the OpenFX effect: a session of its own with the module
// (our host, its global and parameter set-up), which renders the host's
// frames one at a time. Made cheap enough for hosts that make one per frame.
#pragma once

#include <mutex>

#include "effect_session.h"
#include "ofxImageEffect.h"

namespace cli::openfx {

class PluginInstance {
 public:
  // Touches no clip: some hosts (MLT) set clips up only after this.
  explicit PluginInstance(OfxImageEffectHandle effect);

  // The Render action: the Source image at the action's time rendered with
  // the parameters' values at that time, composited, into the Output image
  // within the render window. Command errors and std::runtime_error for what
  // cannot be rendered.
  void Render(OfxPropertySetHandle inArgs);

 private:
  std::mutex mutex_;  // one render at a time: the session renders on threads of its own
  OfxImageEffectHandle effect_;
  EffectSession session_;
};

// The instance the host's handle holds, from CreateInstance on.
PluginInstance& InstanceOf(OfxImageEffectHandle effect);

}  // namespace cli::openfx
