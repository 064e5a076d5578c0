// The render options that belong to the command rather than to the effect:
// depth, quality, resolution, pixel aspect, extent, threads, frames, the
// frame rate and skipping existing outputs, with the module and help options.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arguments.h"
#include "frame_sequence.h"
#include "render_loop.h"
#include "video/video_output.h"

namespace cli {

std::vector<OptionDefinition> RenderOptionDefinitions();
// The command's options and those of the effect's controls; a module error
// when a control would take an option's name.
std::vector<OptionDefinition> RenderOptionTable(std::span<const Control> controls);

// Usage errors name the option and the values it takes.
RenderSettings ParseRenderSettings(const ParsedArguments& args);
std::optional<FrameRange> ParseFrames(const ParsedArguments& args);
// How a video OUTPUT is written with these settings: --codec,
// --compression as the encoder's quality, --fps as its rate (else 24).
VideoOutputOptions VideoOptionsOf(const RenderSettings& settings);

// The time output files record: SOURCE_DATE_EPOCH's (seconds since 1970, in
// UTC) when set, else the start of 1970, so that one render always gives
// the same bytes. A usage error for a value that is no such number.
std::string OutputDateTime(const char* sourceDateEpoch);

}  // namespace cli
