// What the plug-in tells a host of itself: the effect (label, grouping,
// contexts, depths, threading) and, per context, its clips and parameters.
// The parameters come from the module's own registration, read once.
#pragma once

#include <vector>

#include "control.h"
#include "ofxImageEffect.h"

namespace cli::openfx {

// The module's controls, from a session set up at the first Load and kept
// while the binary is loaded: a host that loads the plug-in for every
// instance (MLT) pays once. A module error when the module cannot be found
// or set up. Thread-safe.
const std::vector<Control>& ModuleControls();

void DescribeEffect(OfxImageEffectHandle descriptor);
void DescribeInContext(OfxImageEffectHandle descriptor);

}  // namespace cli::openfx
