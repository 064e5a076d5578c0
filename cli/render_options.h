// The render options that belong to the command rather than to the effect:
// depth, quality, resolution, pixel aspect, extent, threads, frames and the
// frame rate, with the module and help options.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "arguments.h"
#include "frame_sequence.h"
#include "render_loop.h"

namespace cli {

std::vector<OptionDefinition> RenderOptionDefinitions();
// The command's options and those of the effect's controls; a module error
// when a control would take an option's name.
std::vector<OptionDefinition> RenderOptionTable(std::span<const Control> controls);

// Usage errors name the option and the values it takes.
RenderSettings ParseRenderSettings(const ParsedArguments& args);
std::optional<FrameRange> ParseFrames(const ParsedArguments& args);

}  // namespace cli
