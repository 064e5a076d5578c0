// What the preview page is built from, as JSON: the input's size, the
// controls as the module registered them (kind, label, ranges, choices,
// default, whether registered disabled), the threshold as a slider of the
// same form, the preview's resolutions and
// qualities, the frames shown, what Save writes, the first values as
// [option, value] pairs in order and the options keyframed among them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "effect_controls.h"
#include "preview_request.h"

namespace cli {

std::string PreviewSetupJson(const PreviewSetup& setup, std::span<const Control> controls,
                             A_long fullWidth, A_long fullHeight);

// The keyframed controls' values, and the threshold's when keyframed, at a
// frame of a layer of that size, by option, as the page's controls take
// them: {"ray-length":50,"threshold":0.5}.
std::string AnimatedValuesJson(const EffectSettings& values, const KeyframedNumber& threshold,
                               std::int32_t frame, A_long fullWidth, A_long fullHeight);

}  // namespace cli
