// The render options that belong to the command rather than to the effect:
// depth, quality, resolution, pixel aspect, extent, threads, frames, the
// frame rate and skipping existing outputs, with the module and help options.
#pragma once

#include <optional>
#include <vector>

#include "arguments.h"
#include "frame_sequence.h"
#include "render_loop.h"

namespace cli {

std::vector<OptionDefinition> RenderOptionDefinitions();

// Usage errors name the option and the values it takes.
RenderSettings ParseRenderSettings(const ParsedArguments& args);
std::optional<FrameRange> ParseFrames(const ParsedArguments& args);

}  // namespace cli
