/*
 * Turns registered parameter records into command-line controls, parses the option texts into
 * values, and writes the values for a frame back into the host's records. ControlsOf comes first,
 * since the option definitions and EffectSettings both work from its list. EffectSettings keeps
 * pointers into that list, so the list must outlive it and not be reallocated. Parsing checks and
 * sorts the keyframes once, and ApplyFrame relies on that order when it interpolates. Values of
 * different kinds share one three-number form, with unused slots at zero.
 */
#include "effect_controls.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "command_error.h"
#include "help_text.h"
#include "keyframes.h"
#include "numbers.h"

namespace cli {
namespace {

std::string Flag(const Control& control) { return "--" + control.option; }

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

double FromFixed(PF_Fixed value) { return static_cast<double>(value) / 65536.0; }

std::string LabelOf(const PF_ParamDef& def) {
  // A checkbox with an empty name falls back to its separate name pointer; with no label at all
  // ControlsOf would drop it.
  if (def.param_type == PF_Param_CHECKBOX && def.name[0] == '\0' && def.u.bd.u.nameptr) {
    return def.u.bd.u.nameptr;
  }
  return def.name;
}

std::optional<ControlKind> KindOf(PF_ParamType type) {
  switch (type) {
    case PF_Param_POINT:
      return ControlKind::kPoint;
    case PF_Param_FIX_SLIDER:
      return ControlKind::kSlider;
    case PF_Param_POPUP:
      return ControlKind::kPopup;
    case PF_Param_CHECKBOX:
      return ControlKind::kCheckbox;
    case PF_Param_COLOR:
      return ControlKind::kColor;
    default:
      return std::nullopt;
  }
}

std::vector<std::string> ChoicesOf(const PF_ParamDef& def) {
  std::vector<std::string> choices;
  if (!def.u.pd.u.namesptr) return choices;
  for (const std::string_view choice : SplitList(def.u.pd.u.namesptr, '|')) {
    choices.emplace_back(choice);
  }
  // The record's count bounds a choice string that runs on.
  const auto count = static_cast<std::size_t>(std::max<A_short>(def.u.pd.num_choices, 0));
  // This only shortens the list: "A|B|C" with a count of 2 keeps A and B, while a count above the
  // number of choices adds no empty ones.
  if (choices.size() > count) choices.resize(count);
  return choices;
}

// The numbers a 16.16 value holds.
std::string PositionRange() {
  // The upper end is 2147483647 / 65536, about 32767.99998, because 32768 itself does not fit.
  return FormatNumber(-32768.0, 0) + " to " +
         FormatNumber(static_cast<double>(std::numeric_limits<PF_Fixed>::max()) / 65536.0, 5);
}

ControlValue ParsePoint(const Control& control, std::string_view text) {
  const std::vector<std::string_view> parts = SplitList(text);
  if (parts.size() != 2) {
    throw UsageError(Flag(control) + ": " + Quoted(text) + " is not a position X,Y");
  }
  ControlValue value{};
  for (std::size_t axis = 0; axis < 2; ++axis) {
    value[axis] = ParseNumber(parts[axis], Flag(control));
    // Tested in full-resolution pixels, before any downsampling. 32768 is refused, since 32768 x
    // 65536 is one more than the largest 32-bit value.
    if (!NearestFixed(value[axis])) {
      throw UsageError(Flag(control) + ": " + std::string(parts[axis]) +
                       " is outside the positions the host can hand on (" + PositionRange() +
                       " layer pixels)");
    }
  }
  return value;
}

ControlValue ParseSlider(const Control& control, std::string_view text) {
  const double value = ParseNumber(text, Flag(control));
  // The record stores its limits in 16.16, so 655360 means 10. Both ends are allowed, and the
  // negated test below also refuses a NaN.
  const double low = FromFixed(control.record.u.fd.valid_min);
  const double high = FromFixed(control.record.u.fd.valid_max);
  if (!(value >= low && value <= high)) {
    throw UsageError(Flag(control) + ": " + std::string(text) + " is outside " + control.label +
                     "'s range " + FormatNumber(low, 0) + " to " + FormatNumber(high, 0));
  }
  return {value, 0.0, 0.0};
}

// "center", "Center" and "CENTER" all name the choice "Center".
bool SameChoice(std::string_view given, const std::string& choice) {
  // Both sides are folded like option names, so "top left" also matches "Top-Left".
  return OptionNameOf(given) == OptionNameOf(choice);
}

std::string ChoiceList(const Control& control) {
  std::string list;
  for (std::size_t i = 0; i < control.choices.size(); ++i) {
    // Only the last separator is " or ", so three choices read "a, b or c".
    if (i > 0) list += i + 1 == control.choices.size() ? " or " : ", ";
    list += OptionNameOf(control.choices[i]);
  }
  return list;
}

ControlValue ParsePopup(const Control& control, std::string_view text) {
  for (std::size_t i = 0; i < control.choices.size(); ++i) {
    // A choice made only of punctuation folds to an empty name, which an empty text would match
    // without the first test. If two choices fold alike, the earlier one wins.
    if (!text.empty() && SameChoice(text, control.choices[i])) {
      // Popup values count from 1, so the choice at i = 0 is stored as 1.
      return {static_cast<double>(i + 1), 0.0, 0.0};
    }
  }
  throw UsageError(Flag(control) + ": unknown choice " + Quoted(text) + " (" + ChoiceList(control) +
                   ")");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // The cast matters because tolower is undefined for negative char values other than EOF.
  const int lower = std::tolower(static_cast<unsigned char>(c));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

ControlValue ParseColor(const Control& control, std::string_view text) {
  // Built up front because three separate exits below throw the same message.
  const CommandError malformed =
      UsageError(Flag(control) + ": " + Quoted(text) + " is not a colour R,G,B or #RRGGBB");
  ControlValue value{};
  if (text.starts_with('#')) {
    if (text.size() != 7) throw malformed;
    for (std::size_t channel = 0; channel < 3; ++channel) {
      // Each channel takes two digits after the '#'. In "#FF8000" channel 1 reads positions 3 and
      // 4, '8' and '0', giving 8 x 16 + 0 = 128.
      const int high = HexDigit(text[1 + 2 * channel]);
      const int low = HexDigit(text[2 + 2 * channel]);
      if (high < 0 || low < 0) throw malformed;
      value[channel] = high * 16 + low;
    }
    return value;
  }
  const std::vector<std::string_view> parts = SplitList(text);
  if (parts.size() != 3) throw malformed;
  for (std::size_t channel = 0; channel < 3; ++channel) {
    const std::int32_t c = ParseInteger(parts[channel], Flag(control));
    // This bound is what lets Channel narrow to eight bits later: interpolating between two values
    // in 0 to 255 stays in that range.
    if (c < 0 || c > 255) {
      throw UsageError(Flag(control) + ": " + std::string(parts[channel]) +
                       " is outside the channels' range 0 to 255");
    }
    value[channel] = c;
  }
  return value;
}

ControlValue ParseValue(const Control& control, std::string_view text) {
  switch (control.kind) {
    case ControlKind::kPoint:
      return ParsePoint(control, text);
    case ControlKind::kSlider:
      return ParseSlider(control, text);
    case ControlKind::kPopup:
      return ParsePopup(control, text);
    case ControlKind::kCheckbox:
      // The presence of the switch means on, so its text is not looked at.
      return {1.0, 0.0, 0.0};
    case ControlKind::kColor:
      return ParseColor(control, text);
  }
  return {};
}

ControlSetting ParseSetting(const Control& control, const std::vector<std::string>& texts) {
  ControlSetting setting{&control, {}};
  for (const std::string& text : texts) {
    // A checkbox option takes no value, so there is no '@' to look for and its key never has a
    // frame.
    const KeyframeText key = control.kind == ControlKind::kCheckbox
                                 ? KeyframeText{text, std::nullopt}
                                 : SplitKeyframe(text, Flag(control));
    if (key.frame && !control.keyframable) {
      throw UsageError(Flag(control) + " cannot be keyframed: " + control.label +
                       " does not vary over time");
    }
    setting.keys.push_back({key.frame, ParseValue(control, key.value)});
  }
  // Reading the first key needs at least one text; the EffectSettings constructor calls this only
  // for non-empty lists.
  const bool keyframed = setting.keys.front().frame.has_value();
  for (const ControlKey& key : setting.keys) {
    // The first key sets the form for the rest, so "5" followed by "7@10" is refused, as are two
    // plain values.
    if (key.frame.has_value() != keyframed || (!keyframed && setting.keys.size() > 1)) {
      throw UsageError(Flag(control) + ": give one value, or keyframes VALUE@FRAME only");
    }
  }
  // The comparison may dereference the frames because a list of two or more keys has just been
  // found to be keyed throughout; a lone constant is not compared.
  std::stable_sort(setting.keys.begin(), setting.keys.end(),
                   [](const ControlKey& a, const ControlKey& b) { return *a.frame < *b.frame; });
  // Sorting has put equal frames side by side, so comparing neighbours finds every duplicate.
  for (std::size_t i = 1; i < setting.keys.size(); ++i) {
    if (*setting.keys[i].frame == *setting.keys[i - 1].frame) {
      throw UsageError(Flag(control) + ": frame " + std::to_string(*setting.keys[i].frame) +
                       " is keyed twice");
    }
  }
  return setting;
}

// Channels lie in 0..255, checked when parsed; between two keyframes a
// channel is rounded to the nearest integer.
A_u_char Channel(double value) { return static_cast<A_u_char>(std::round(value)); }

// The conversion to the host's number for points and sliders; a value out of range becomes a usage
// error with the control's label instead of an overflowing cast.
PF_Fixed Fixed(const Control& control, double value) {
  const std::optional<PF_Fixed> fixed = NearestFixed(value);
  if (!fixed) {
    throw UsageError(control.label + " value " + FormatNumber(value, 0) +
                     " does not fit the host's 16.16 numbers (" + PositionRange() + ")");
  }
  return *fixed;
}

// The record of a control carrying one value, at the current resolution.
PF_ParamDef RecordWith(const Control& control, const ControlValue& value, int downsample) {
  // Starting from a copy of the registered record keeps its limits and other fields, and only the
  // current value changes.
  PF_ParamDef def = control.record;
  switch (control.kind) {
    case ControlKind::kPoint:
      // Points are stored in the grid of the reduced layer: 300 at a downsample of 2 becomes 150,
      // stored as 9830400. Sliders below are not divided.
      def.u.td.x_value = Fixed(control, value[0] / downsample);
      def.u.td.y_value = Fixed(control, value[1] / downsample);
      break;
    case ControlKind::kSlider:
      def.u.fd.value = Fixed(control, value[0]);
      break;
    case ControlKind::kPopup:
      // The number is whole, since ValueAt does not interpolate popups, so the cast drops nothing.
      def.u.pd.value = static_cast<A_long>(value[0]);
      break;
    case ControlKind::kCheckbox:
      def.u.bd.value = static_cast<PF_ParamValue>(value[0]);
      break;
    case ControlKind::kColor:
      // The host's pixel starts with alpha, so 255 makes the colour opaque and the three channels
      // follow.
      def.u.cd.value = {255, Channel(value[0]), Channel(value[1]), Channel(value[2])};
      break;
  }
  return def;
}

// The value of a setting at a frame. Keyframes are sorted by frame.
ControlValue ValueAt(const ControlSetting& setting, std::int32_t frame) {
  const std::vector<ControlKey>& keys = setting.keys;
  // Finds the first key strictly after the frame, so a key exactly on the frame becomes `before`
  // and gives its own value. A constant has no frame, never counts as after, and is returned
  // through the end case below.
  const auto after = std::upper_bound(
      keys.begin(), keys.end(), frame,
      [](std::int32_t f, const ControlKey& key) { return key.frame && f < *key.frame; });
  if (after == keys.begin()) return keys.front().value;
  const ControlKey& before = *(after - 1);
  if (after == keys.end() || setting.control->kind == ControlKind::kPopup) return before.value;
  // Frames as doubles: their differences are exact.
  const double t = (static_cast<double>(frame) - *before.frame) /
                   (static_cast<double>(*after->frame) - *before.frame);
  ControlValue value{};
  for (std::size_t i = 0; i < value.size(); ++i) {
    // With keys 10@0 and 20@10, frame 4 gives t = 0.4 and 10 + 10 x 0.4 = 14.
    value[i] = before.value[i] + (after->value[i] - before.value[i]) * t;
  }
  return value;
}

}  // namespace

std::optional<PF_Fixed> NearestFixed(double value) {
  // 1.5 scales to 98304. The range is tested on the rounded double before the cast, which would be
  // undefined for a value out of range, and a NaN fails the test too.
  const double scaled = std::round(value * 65536.0);
  if (!(scaled >= std::numeric_limits<PF_Fixed>::min() &&
        scaled <= std::numeric_limits<PF_Fixed>::max())) {
    return std::nullopt;
  }
  return static_cast<PF_Fixed>(scaled);
}

std::string OptionNameOf(std::string_view label) {
  std::string name;
  for (const char c : label) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      name += static_cast<char>(std::tolower(u));
    } else if (!name.empty() && name.back() != '-') {
      // A hyphen is added only after a letter or digit, so runs collapse and leading ones vanish:
      // " Top / Left!" becomes "top-left-" here and loses its last hyphen below.
      name += '-';
    }
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  return name;
}

std::vector<Control> ControlsOf(const std::vector<PF_ParamDef>& registered) {
  std::vector<Control> controls;
  for (std::size_t i = 0; i < registered.size(); ++i) {
    const PF_ParamDef& def = registered[i];
    const std::optional<ControlKind> kind = KindOf(def.param_type);
    const std::string label = LabelOf(def);
    // Records of other types, and labels that fold to an empty name, get no option.
    if (!kind || OptionNameOf(label).empty()) continue;
    // The index counts skipped records too: if the first record is skipped, a slider registered
    // second still has index 2, as the host numbers it.
    controls.push_back(
        {static_cast<PF_ParamIndex>(i + 1), *kind, label, OptionNameOf(label),
         *kind == ControlKind::kPopup ? ChoicesOf(def) : std::vector<std::string>{},
         *kind != ControlKind::kCheckbox && (def.flags & PF_ParamFlag_CANNOT_TIME_VARY) == 0, def});
  }
  return controls;
}

std::vector<OptionDefinition> OptionDefinitionsOf(std::span<const Control> controls) {
  std::vector<OptionDefinition> known;
  for (const Control& control : controls) {
    const bool isSwitch = control.kind == ControlKind::kCheckbox;
    // Both flags are false for a checkbox, which ParseValue reads as on from its presence alone,
    // and true for the other kinds.
    known.push_back({control.option, !isSwitch, !isSwitch});
  }
  return known;
}

A_long TimeOfFrame(std::int32_t frame, const Timebase& timebase) {
  // Multiplied in 64 bits so that the range check sees the true product: frame 30 at a step of
  // 1001 gives 30030, while 100000 x 100000 would overflow 32 bits.
  const std::int64_t time = static_cast<std::int64_t>(frame) * timebase.timeStep;
  if (time < std::numeric_limits<A_long>::min() || time > std::numeric_limits<A_long>::max()) {
    throw UsageError("frame " + std::to_string(frame) +
                     " lies beyond the host's clock at this --fps");
  }
  return static_cast<A_long>(time);
}

EffectSettings::EffectSettings(std::span<const Control> controls, const ParsedArguments& args) {
  for (const Control& control : controls) {
    controls_.push_back(&control);
    const std::vector<std::string> texts = args.Values(control.option);
    // A control whose option is absent gets no setting, which is how ApplyFrame recognises it.
    if (!texts.empty()) given_.push_back(ParseSetting(control, texts));
  }
}

void EffectSettings::ApplyFrame(sim::Host& host, std::int32_t frame, A_long fullWidth,
                                A_long fullHeight, int downsample) const {
  for (const Control* control : controls_) {
    // Settings are matched by address, which works because both lists point at the same Control
    // objects.
    const auto setting = std::find_if(given_.begin(), given_.end(), [&](const ControlSetting& s) {
      return s.control == control;
    });
    if (setting != given_.end()) {
      // Only the value union is replaced; the host's other fields for the parameter stay as they
      // are.
      host.Param(control->index).u = RecordWith(*control, ValueAt(*setting, frame), downsample).u;
      continue;
    }
    // Other kinds not given keep what the host already holds. A point's default is a percentage
    // and must be worked out for each layer: 50 of a width of 1920 is 960.
    if (control->kind != ControlKind::kPoint) continue;
    const ControlValue value{fullWidth * FromFixed(control->record.u.td.x_dephault) / 100.0,
                             fullHeight * FromFixed(control->record.u.td.y_dephault) / 100.0, 0.0};
    // A default no one gave is explained as such: the layer is too large for it.
    if (!NearestFixed(value[0] / downsample) || !NearestFixed(value[1] / downsample)) {
      throw UsageError("the default " + control->label + ", " + DefaultText(*control) + " (" +
                       FormatNumber(value[0], 0) + "," + FormatNumber(value[1], 0) + " in this " +
                       std::to_string(fullWidth) + "x" + std::to_string(fullHeight) +
                       " layer), lies beyond the positions the host can hand on (" +
                       PositionRange() + "); give " + Flag(*control) + " X,Y");
    }
    // The check above used the same divided values, so the conversion in RecordWith does not fail
    // here with its more general message.
    host.Param(control->index).u = RecordWith(*control, value, downsample).u;
  }
}

}  // namespace cli
