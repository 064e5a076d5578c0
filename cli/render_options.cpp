/*
 * Turns parsed command-line arguments into the settings of a render. RenderOptionDefinitions names
 * the options, and ParseRenderSettings and ParseFrames then read them from the same
 * ParsedArguments. Options with a fixed set of words go through Pick and a table of choices;
 * ratios, numbers and frame ranges go to the parsers they share with other code. A value that Pick
 * does not find ends in a UsageError, so settings are returned only when the whole line was
 * accepted.
 */
#include "render_options.h"

#include <string>
#include <type_traits>

#include "command_error.h"
#include "numbers.h"

namespace cli {
namespace {

template <typename T>
struct Choice {
  const char* name;
  T value;
};

// The value of `option` among `choices`, or `fallback` when not given.
template <typename T, std::size_t N>
T Pick(const ParsedArguments& args, const char* option, const Choice<T> (&choices)[N],
       std::type_identity_t<T> fallback) {
  // T is deduced from the table alone: std::type_identity_t keeps the fallback out of deduction,
  // so it merely converts to T.
  const std::optional<std::string> given = args.Value(option);
  if (!given) return fallback;
  std::string names;
  for (std::size_t i = 0; i < N; ++i) {
    if (*given == choices[i].name) return choices[i].value;
    // Builds the list for the error while searching, as it is complete only when no choice
    // matched. The depths read "8, 16 or 32", the two qualities "high or draft".
    names += i == 0 ? "" : (i + 1 == N ? " or " : ", ");
    names += choices[i].name;
  }
  throw UsageError(std::string("--") + option + ": unknown value '" + *given + "' (" + names + ")");
}

constexpr Choice<sim::Depth> kDepths[] = {
    {"8", sim::Depth::k8}, {"16", sim::Depth::k16}, {"32", sim::Depth::kFloat}};
constexpr Choice<PF_Quality> kQualities[] = {{"high", PF_Quality_HI}, {"draft", PF_Quality_LO}};
constexpr Choice<int> kResolutions[] = {{"full", 1}, {"half", 2}, {"third", 3}, {"quarter", 4}};
constexpr Choice<bool> kExtents[] = {{"layer", false}, {"full", true}};

}  // namespace

std::vector<OptionDefinition> RenderOptionDefinitions() {
  // Of the options read below, those marked true first are read through Value, the others only
  // tested with Has.
  return {{"module", true, false},         {"depth", true, false},        {"quality", true, false},
          {"resolution", true, false},     {"pixel-aspect", true, false}, {"extent", true, false},
          {"threads", true, false},        {"frames", true, false},       {"fps", true, false},
          {"skip-existing", false, false}, {"classic", false, false},     {"help", false, false}};
}

RenderSettings ParseRenderSettings(const ParsedArguments& args) {
  RenderSettings settings;
  // Assigned only when given, so that otherwise the depth keeps the value RenderSettings starts
  // with.
  if (args.Has("depth")) settings.depth = Pick(args, "depth", kDepths, sim::Depth::k8);
  settings.quality = Pick(args, "quality", kQualities, PF_Quality_HI);
  settings.downsample = Pick(args, "resolution", kResolutions, 1);
  settings.fullExtent = Pick(args, "extent", kExtents, false);
  settings.classic = args.Has("classic");
  settings.skipExisting = args.Has("skip-existing");
  if (settings.classic && settings.fullExtent) {
    throw UsageError("--extent full needs Smart Render: the classic render writes the layer only");
  }
  if (const std::optional<std::string> aspect = args.Value("pixel-aspect")) {
    const Ratio ratio = ParseRatio(*aspect, "--pixel-aspect");
    settings.pixelAspect = {ratio.num, static_cast<A_u_long>(ratio.den)};
  }
  if (const std::optional<std::string> threads = args.Value("threads")) {
    settings.threads = ParseInteger(*threads, "--threads");
    // Zero is refused too; leaving the option out is what keeps the default.
    if (settings.threads < 1) throw UsageError("--threads: give 1 or more");
  }
  if (const std::optional<std::string> fps = args.Value("fps")) {
    const Ratio rate = ParseRatio(*fps, "--fps");
    // The ratio goes in upside down, as a timebase is the length of one frame: a rate of 24/1 is
    // stored as {1, 24}.
    settings.timebase = {rate.den, static_cast<A_u_long>(rate.num)};
  }
  return settings;
}

std::optional<FrameRange> ParseFrames(const ParsedArguments& args) {
  const std::optional<std::string> frames = args.Value("frames");
  if (!frames) return std::nullopt;
  return ParseFrameRange(*frames);
}

}  // namespace cli
