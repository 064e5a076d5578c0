// The plug-in's parameters as OpenFX hosts show and animate them: the
// effect's controls as the module registers them (the Center a point on the
// image, sliders in the module's own units, the popups as choices, the
// checkboxes, the colour), then Composite and Threshold. A host's values at a
// time become
// the options `solvane render` takes, so that both are checked alike.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "arguments.h"
#include "compositing.h"
#include "control.h"
#include "ofxImageEffect.h"

namespace cli::openfx {

// The parameter's name for a control: its label in lower camel case
// ("Ray Length" is rayLength), the same in every host and saved project.
std::string ParamNameOf(const Control& control);
inline constexpr const char* kCompositeParam = "composite";
inline constexpr const char* kThresholdParam = "threshold";

// Every parameter defined on a context's parameter set; a host's refusal
// throws std::runtime_error naming the parameter.
void DefineParams(OfxParamSetHandle params, std::span<const Control> controls);

// Where the layer lies on the host's canonical plane, to place the Center:
// canonical coordinates run up from the bottom in square pixels.
struct LayerPlacement {
  double canonicalLeft = 0.0, canonicalTop = 0.0;  // the layer's top left corner
  double canonicalWidth = 0.0, canonicalHeight = 0.0;
  double pixelAspect = 1.0;  // of the layer's pixels
};

// The controls' values at `time` as `solvane render` options: the Center in
// full-resolution layer pixels, sliders as numbers, popups by their option
// names, a checkbox when on, colours as channels 0 to 255.
ParsedArguments OptionsAt(OfxParamSetHandle params, std::span<const Control> controls, OfxTime time,
                          const LayerPlacement& layer);
CompositeMode CompositeAt(OfxParamSetHandle params, OfxTime time);
// Only what is brighter sends rays: 0 to 1, a usage error outside.
double ThresholdAt(OfxParamSetHandle params, OfxTime time);

}  // namespace cli::openfx
