/*
 * Turns the parsed command line into the settings a render runs with. The option table is built
 * first, the command's own entries followed by those of the effect's controls. ParseRenderSettings
 * then reads the parsed arguments into one RenderSettings, throwing a usage error at the first
 * value it refuses. VideoOptionsOf derives the video writer's options from those finished
 * settings, so it has to run after the parse.
 */
#include "render_options.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <type_traits>

#include "command_error.h"
#include "numbers.h"
#include "quoted_text.h"
#include "threshold.h"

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
  const std::optional<std::string> given = args.Value(option);
  if (!given) return fallback;
  // Collected while searching, so that when no name matches the error can list them all: for
  // kDepths "8, 16, 32 or half".
  std::string names;
  for (std::size_t i = 0; i < N; ++i) {
    if (*given == choices[i].name) return choices[i].value;
    names += i == 0 ? "" : (i + 1 == N ? " or " : ", ");
    names += choices[i].name;
  }
  throw UsageError(std::string("--") + option + ": unknown value " + Quoted(*given) + " (" + names +
                   ")");
}

// "32" and "half" both render in kFloat; halfFloat alone tells them apart, and it concerns how the
// output is stored.
struct DepthChoice {
  sim::Depth depth;
  bool halfFloat;
};
constexpr Choice<DepthChoice> kDepths[] = {{"8", {sim::Depth::k8, false}},
                                           {"16", {sim::Depth::k16, false}},
                                           {"32", {sim::Depth::kFloat, false}},
                                           {"half", {sim::Depth::kFloat, true}}};
constexpr Choice<PF_Quality> kQualities[] = {{"high", PF_Quality_HI}, {"draft", PF_Quality_LO}};
// The value is the divisor of the layer's size: "third" becomes the downsample factor 1/3 in the
// frame settings.
constexpr Choice<int> kResolutions[] = {{"full", 1}, {"half", 2}, {"third", 3}, {"quarter", 4}};
constexpr Choice<bool> kExtents[] = {{"layer", false}, {"full", true}};

}  // namespace

std::string OutputDateTime(const char* sourceDateEpoch) {
  // Stays 0, the start of 1970, when the variable is unset. One that is set but empty is refused
  // below.
  std::int64_t seconds = 0;
  if (sourceDateEpoch) {
    const std::string_view text(sourceDateEpoch);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Four-digit years only, as the stamp is written.
    constexpr std::int64_t kYear10000 = 253402300800;
    // from_chars takes a minus sign and stops at the first character that is no digit, hence the
    // tests for a negative number and for unread text: "12x" parses as 12 but leaves "x". A number
    // too large for 64 bits sets ec. The last second accepted, 253402300799, is 9999:12:31
    // 23:59:59.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || seconds < 0 ||
        seconds >= kYear10000) {
      throw UsageError("SOURCE_DATE_EPOCH: " + Quoted(text) +
                       " is not a number of seconds since 1970 before the year 10000");
    }
  }
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  // UTC rather than local time, so the stamp doesn't depend on the machine's time zone.
  gmtime_r(&time, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y:%m:%d %H:%M:%S", &utc);
  return stamp;
}

// The first flag is true for options that carry a value and false for bare switches. The second is
// true for threshold alone, which is read with Values, as a list, where the others use Value.
std::vector<OptionDefinition> RenderOptionDefinitions() {
  return {
      {"module", true, false},     {"depth", true, false},        {"quality", true, false},
      {"resolution", true, false}, {"pixel-aspect", true, false}, {"extent", true, false},
      {"threads", true, false},    {"frames", true, false},       {"fps", true, false},
      {"max-size", true, false},   {"progress", false, false},    {"skip-existing", false, false},
      {"classic", false, false},   {"compression", true, false},  {"composite", true, false},
      {"background", true, false}, {"codec", true, false},        {"stream", true, false},
      {"threshold", true, true},   {"help", false, false}};
}

std::vector<OptionDefinition> RenderOptionTable(std::span<const Control> controls) {
  std::vector<OptionDefinition> known = RenderOptionDefinitions();
  for (const OptionDefinition& added : OptionDefinitionsOf(controls)) {
    for (const OptionDefinition& taken : known) {
      if (taken.name == added.name) {
        throw ModuleError("the module's control --" + added.name +
                          " clashes with an option of the command");
      }
    }
    // Appended only once the inner loop is done: growing the vector inside it would invalidate the
    // reference and iterators in use.
    known.push_back(added);
  }
  return known;
}

RenderSettings ParseRenderSettings(const ParsedArguments& args) {
  RenderSettings settings;
  // Depth is set only when asked for, since Render tells the cases apart: with no depth a
  // half-float input is written as half float again, while --depth 32 turns that off.
  if (args.Has("depth")) {
    const DepthChoice chosen = Pick(args, "depth", kDepths, {});
    settings.depth = chosen.depth;
    settings.halfFloat = chosen.halfFloat;
  }
  settings.quality = Pick(args, "quality", kQualities, PF_Quality_HI);
  settings.downsample = Pick(args, "resolution", kResolutions, 1);
  settings.fullExtent = Pick(args, "extent", kExtents, false);
  settings.classic = args.Has("classic");
  settings.skipExisting = args.Has("skip-existing");
  // Render returns from its classic branch before it looks at fullExtent, so the pair would
  // otherwise drop --extent without a word.
  if (settings.classic && settings.fullExtent) {
    throw UsageError("--extent full needs Smart Render: the classic render writes the layer only");
  }
  if (const std::optional<std::string> aspect = args.Value("pixel-aspect")) {
    const Ratio ratio = ParseRatio(*aspect, "--pixel-aspect");
    // Converted before dividing, as integers would turn 1/2 into 0.
    const double value = static_cast<double>(ratio.num) / ratio.den;
    // Negating the in-range test also refuses a NaN, which would slip past two separate
    // comparisons.
    if (!(value >= kMinPixelAspect && value <= kMaxPixelAspect)) {
      throw UsageError("--pixel-aspect: " + Quoted(*aspect) +
                       " lies outside 1/10 to 10: the render's work grows with the ratio, and "
                       "real pixels lie well inside");
    }
    // The ratio is kept as given, not as the rounded double used for the range test.
    settings.pixelAspect = PF_RationalScale{ratio.num, static_cast<A_u_long>(ratio.den)};
  }
  if (const std::optional<std::string> threads = args.Value("threads")) {
    settings.threads = ParseInteger(*threads, "--threads");
    // A typed 0 is refused although 0 is a valid setting internally, where CheckThreadsStart takes
    // it as one thread per core.
    if (settings.threads < 1) throw UsageError("--threads: give 1 or more");
    if (settings.threads > kMaxThreads) {
      throw UsageError("--threads: " + Shown(*threads) + " is more than the " +
                       std::to_string(kMaxThreads) + " threads the command starts at most");
    }
  }
  if (const std::optional<std::string> level = args.Value("compression")) {
    settings.compression = ParseInteger(*level, "--compression");
  }
  if (const std::optional<std::string> codec = args.Value("codec")) {
    if (codec->empty()) throw UsageError("--codec: give an encoder's name, such as libx264");
    settings.codec = *codec;
  }
  // Limits the longer side of the effect's reach, which is measured only with --extent full.
  if (const std::optional<std::string> side = args.Value("max-size")) {
    settings.maxOutputSide = ParseInteger(*side, "--max-size");
    if (settings.maxOutputSide < 1) throw UsageError("--max-size: give 1 or more pixels");
  }
  if (const std::optional<std::string> mode = args.Value("composite")) {
    const std::optional<CompositeMode> named = CompositeModeNamed(*mode);
    if (!named) {
      throw UsageError("--composite: unknown value " + Quoted(*mode) + " (" + CompositeModeList() +
                       ")");
    }
    settings.composite = *named;
  }
  settings.threshold = KeyframedNumber::Parse(args.Values("threshold"), "--threshold",
                                              kLowestThreshold, kHighestThreshold, 0.0);
  if (const std::optional<std::string> colour = args.Value("background")) {
    settings.background = ParseRgb(*colour, "--background");
  }
  settings.progress = args.Has("progress");
  settings.dateTime = OutputDateTime(std::getenv("SOURCE_DATE_EPOCH"));
  if (const std::optional<std::string> stream = args.Value("stream")) {
    settings.stream = ParseInteger(*stream, "--stream");
    if (settings.stream < 0)
      throw UsageError("--stream: give 0 or more, the video streams' number");
  }
  if (const std::optional<std::string> fps = args.Value("fps")) {
    const Ratio rate = ParseRatio(*fps, "--fps");
    // The timebase holds a frame's duration, so the rate goes in upside down: 30000/1001 frames a
    // second gives a timeStep of 1001 and a timeScale of 30000.
    settings.timebase = {rate.den, static_cast<A_u_long>(rate.num)};
    settings.fpsGiven = true;
  }
  return settings;
}

VideoOutputOptions VideoOptionsOf(const RenderSettings& settings) {
  VideoOutputOptions options;
  options.codec = settings.codec;
  options.quality = settings.compression;
  // Without --fps the rate keeps the default of VideoOutputOptions; the timebase alone can't show
  // whether the user chose it.
  if (settings.fpsGiven) {
    // Turns the duration back into a rate: timeScale 30000 over timeStep 1001 is 30000/1001 again.
    options.frameRate = {settings.timebase.timeScale, settings.timebase.timeStep};
  }
  options.background = settings.background;
  return options;
}

std::optional<FrameRange> ParseFrames(const ParsedArguments& args) {
  const std::optional<std::string> frames = args.Value("frames");
  if (!frames) return std::nullopt;
  return ParseFrameRange(*frames);
}

}  // namespace cli
