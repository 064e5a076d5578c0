// The render command's line, taken from the bytes as argv (one argument per
// NUL-separated piece): options and their values, keyframes, numbers, ratios,
// frame ranges and frame patterns, parsed against the controls the effect
// registers in our host. Every failure must be a usage error; what parses must
// reach the module as given: at a keyed frame the module's parameter checkout
// hands back the key's value, at any frame a value its record accepts, and no
// two frames of a sequence share an output file.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "command_error.h"
#include "control_kinds.h"
#include "effect_controls.h"
#include "effect_settings.h"
#include "entry.h"
#include "fixed_point.h"
#include "frame_sequence.h"
#include "host.h"
#include "keyframes.h"
#include "numbers.h"
#include "render_loop.h"
#include "render_options.h"

namespace {

constexpr std::size_t kMaxArgs = 48;
// Longer sequences plan the same way; the bound keeps one input cheap.
constexpr std::int64_t kMaxPlannedFrames = 512;

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

std::vector<std::string> SplitArgs(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  for (std::size_t begin = 0; begin <= all.size() && args.size() < kMaxArgs;) {
    const std::size_t end = std::min(all.find('\0', begin), all.size());
    args.emplace_back(all.substr(begin, end - begin));
    begin = end + 1;
  }
  return args;
}

// Runs `parse`; a usage error is an answer, anything else escapes.
template <typename Parse>
auto Try(Parse parse) -> std::optional<decltype(parse())> {
  try {
    return parse();
  } catch (const cli::CommandError& error) {
    Require(error.status() == cli::ExitStatus::kUsageError);
    Require(*error.what() != '\0');
    return std::nullopt;
  }
}

// The parsers one argument at a time, whatever option it would belong to.
void ParseAlone(const std::string& text) {
  if (const std::optional<double> number = Try([&] { return cli::ParseNumber(text, "--n"); })) {
    Require(std::isfinite(*number));
    // The numbers the command shows back, ranges and values of 16.16
    // records, read as they were.
    if (const std::optional<PF_Fixed> fixed = cli::NearestFixed(*number);
        fixed && *fixed / 65536.0 == *number) {
      for (const int decimals : {0, 1, 5}) {
        Require(std::stod(cli::FormatNumber(*number, decimals)) == *number);
      }
    }
  }
  Try([&] { return cli::ParseInteger(text, "--n"); });
  if (const auto ratio = Try([&] { return cli::ParseRatio(text, "--r"); })) {
    Require(ratio->num > 0 && ratio->den > 0);
  }
  if (const auto key = Try([&] { return cli::SplitKeyframe(text, "--k"); })) {
    Require(key->frame ? key->value == std::string_view(text).substr(0, text.rfind('@'))
                       : key->value == text);
  }
  if (const auto range = Try([&] { return cli::ParseFrameRange(text); })) {
    Require(range->first <= range->last);
  }
  if (const auto pattern = Try([&] { return cli::FramePattern::Parse(text); });
      pattern && *pattern) {
    std::set<std::string> paths;
    for (const std::int32_t frame : {std::numeric_limits<std::int32_t>::min(), -10, -1, 0, 1, 9, 10,
                                     std::numeric_limits<std::int32_t>::max()}) {
      Require(paths.insert((*pattern)->PathOf(frame)).second);
    }
  }
}

void CheckParsed(const cli::ParsedArguments& parsed,
                 const std::vector<cli::OptionDefinition>& known) {
  for (const cli::GivenOption& given : parsed.options) {
    const cli::OptionDefinition* definition = nullptr;
    for (const cli::OptionDefinition& option : known) {
      if (option.name == given.name) definition = &option;
    }
    Require(definition != nullptr);
    Require(definition->takesValue || given.value.empty());
    Require(definition->repeatable || parsed.Values(given.name).size() == 1);
  }
}

// The frames of a sequence go to files of their own.
void CheckPlan(const cli::ParsedArguments& parsed, const std::optional<cli::FrameRange>& frames) {
  if (parsed.positionals.size() != 2) return;
  const cli::FrameRange range = frames.value_or(cli::FrameRange{0, 0});
  const std::int64_t count = static_cast<std::int64_t>(range.last) - range.first + 1;
  if (count > kMaxPlannedFrames) return;
  const auto plan =
      Try([&] { return cli::FramePlan(parsed.positionals[0], parsed.positionals[1], frames); });
  if (!plan) return;
  Require(static_cast<std::int64_t>(plan->Count()) == count);
  std::set<std::string> outputs;
  for (std::size_t i = 0; i < plan->Count(); ++i) {
    const cli::FrameJob job = plan->Job(i);
    Require(job.frame == range.first + static_cast<std::int64_t>(i));
    outputs.insert(job.output);
  }
  Require(outputs.size() == plan->Count());
}

// The values handed to the module at `frame`, read back as the module reads
// them. A usage error (a point default beyond the host's positions) is an
// answer.
bool ApplyAndRead(sim::Host& host, const cli::EffectSettings& values, std::int32_t frame,
                  A_long side, int downsample, std::vector<PF_ParamDef>& read) {
  if (!Try([&] { return (values.ApplyFrame(host, frame, side, side, downsample), true); })) {
    return false;
  }
  PF_InData* in_data = host.InData();
  read.assign(host.Registered().size() + 1, PF_ParamDef{});
  for (PF_ParamIndex index = 1; index < static_cast<PF_ParamIndex>(read.size()); ++index) {
    Require(in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time,
                                          in_data->time_step, in_data->time_scale,
                                          &read[index]) == PF_Err_NONE);
    in_data->inter.checkin_param(in_data->effect_ref, &read[index]);
  }
  return true;
}

// Between keyframes too, a value stays one its record accepts.
void CheckInRange(const std::vector<cli::Control>& controls, const std::vector<PF_ParamDef>& read) {
  for (const cli::Control& control : controls) {
    const PF_ParamDef& def = read[control.index];
    switch (control.kind) {
      case cli::ControlKind::kSlider:
        Require(def.u.fd.value >= control.record.u.fd.valid_min &&
                def.u.fd.value <= control.record.u.fd.valid_max);
        break;
      case cli::ControlKind::kPopup:
        Require(def.u.pd.value >= 1 &&
                def.u.pd.value <= static_cast<A_long>(control.choices.size()));
        break;
      case cli::ControlKind::kColor:
        Require(def.u.cd.value.alpha == 255);
        break;
      default:
        break;
    }
  }
}

// At a key's frame the module reads the key's value, exactly.
void CheckKey(const cli::Control& control, const cli::ControlValue& v, int downsample,
              const PF_ParamDef& def) {
  switch (control.kind) {
    case cli::ControlKind::kPoint:
      Require(def.u.td.x_value == cli::NearestFixed(v[0] / downsample));
      Require(def.u.td.y_value == cli::NearestFixed(v[1] / downsample));
      break;
    case cli::ControlKind::kSlider:
      Require(def.u.fd.value == cli::NearestFixed(v[0]));
      break;
    case cli::ControlKind::kPopup:
      Require(def.u.pd.value == static_cast<A_long>(v[0]));
      break;
    case cli::ControlKind::kCheckbox:
      Require(def.u.bd.value == 1);
      break;
    case cli::ControlKind::kColor:
      Require(def.u.cd.value.red == v[0] && def.u.cd.value.green == v[1] &&
              def.u.cd.value.blue == v[2]);
      break;
  }
}

void CheckFrames(sim::Host& host, const std::vector<cli::Control>& controls,
                 const cli::EffectSettings& values, int downsample) {
  std::vector<PF_ParamDef> read;
  for (const cli::ControlSetting& setting : values.Given()) {
    for (const cli::ControlKey& key : setting.keys) {
      const std::int32_t frame = key.frame.value_or(0);
      if (!ApplyAndRead(host, values, frame, 1080, downsample, read)) continue;
      CheckInRange(controls, read);
      // A point's percentages of the layer, in its pixels.
      const auto onLayer = cli::TraitsOf(setting.control->kind).onLayer;
      const cli::ControlValue value =
          onLayer ? onLayer(*setting.control, key.value, 1080, 1080) : key.value;
      CheckKey(*setting.control, value, downsample, read[setting.control->index]);
    }
  }
  // Any frame and any layer, from one pixel to past the positions a host can
  // hand on.
  for (const std::int32_t frame : {std::numeric_limits<std::int32_t>::min(), -1, 0, 1, 2, 7,
                                   std::numeric_limits<std::int32_t>::max()}) {
    for (const A_long side : {0, 1, 1080, 65535, std::numeric_limits<A_long>::max()}) {
      if (ApplyAndRead(host, values, frame, side, downsample, read)) CheckInRange(controls, read);
    }
  }
}

void RenderCommandLine(const std::vector<std::string>& args) {
  sim::Host host;
  Require(MainEntry(PF_Cmd_GLOBAL_SETUP, host.InData(), host.OutData(), host.Params(), nullptr,
                    nullptr) == PF_Err_NONE);
  Require(MainEntry(PF_Cmd_PARAMS_SETUP, host.InData(), host.OutData(), host.Params(), nullptr,
                    nullptr) == PF_Err_NONE);
  const std::vector<cli::Control> controls = cli::ControlsOf(host.Registered());
  std::vector<cli::OptionDefinition> known = cli::RenderOptionDefinitions();
  for (const cli::OptionDefinition& option : cli::OptionDefinitionsOf(controls)) {
    known.push_back(option);
  }

  const auto parsed = Try([&] { return cli::ParseArguments(args, known); });
  if (!parsed) return;
  CheckParsed(*parsed, known);
  Try([&] { return cli::PeekOption(args, "module"); });
  const auto settings = Try([&] { return cli::ParseRenderSettings(*parsed); });
  if (!settings) return;
  Require(settings->downsample >= 1 && settings->downsample <= 4);
  Require(settings->threads >= 0);
  Require(settings->timebase.timeStep >= 1 && settings->timebase.timeScale >= 1);
  const auto values = Try([&] { return cli::EffectSettings(controls, *parsed); });
  if (!values) return;
  const auto frames = Try([&] { return cli::ParseFrames(*parsed); });
  if (!frames) return;
  CheckPlan(*parsed, *frames);
  if (*frames) {
    for (const std::int32_t frame : {(*frames)->first, (*frames)->last}) {
      Try([&] { return cli::TimeOfFrame(frame, settings->timebase); });
    }
  }

  CheckFrames(host, controls, *values, settings->downsample);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = SplitArgs(data, size);
  for (const std::string& arg : args) ParseAlone(arg);
  RenderCommandLine(args);
  return 0;
}
