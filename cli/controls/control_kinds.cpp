/*
 * Holds one table row for each kind of control, together with the functions the rows point to. A
 * value arrives as text, becomes a ControlValue in command-line units through parse, is resolved
 * to pixels through onLayer if it is a point, and ends in a copy of the registered record through
 * apply. The same rows produce the help, listing and preview page texts from that record. Bad
 * input leaves as a usage error that names the option or the label. Rows are found by index or by
 * record type, so their order must follow ControlKind.
 */
#include "control_kinds.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

#include "command_error.h"
#include "fixed_point.h"
#include "json_text.h"
#include "numbers.h"
#include "option_name.h"
#include "quoted_text.h"

namespace cli {
namespace {

std::string Flag(const Control& control) { return "--" + control.option; }

// The last check before a point or slider number enters a record. It is needed even after parsing,
// because percentages, interpolation and downsampling produce numbers the parser never saw. A
// 16.16 number runs from -32768 to just under 32768, and anything NearestFixed cannot place there
// is refused rather than wrapped.
PF_Fixed Fixed(const Control& control, double value) {
  const std::optional<PF_Fixed> fixed = NearestFixed(value);
  if (!fixed) {
    throw UsageError(control.label + " value " + FormatNumber(value, 0) +
                     " does not fit the host's 16.16 numbers (" + FixedRangeText() + ")");
  }
  return *fixed;
}

// The popup's choices joined, as labels ("Straight") or as option values
// ("straight"), with `last` before the last one.
std::string JoinedChoices(const Control& control, std::string_view separator, std::string_view last,
                          bool asOptions) {
  std::string joined;
  for (std::size_t i = 0; i < control.choices.size(); ++i) {
    // The last separator comes only before the final choice, so A, B, C with ", " and " or " gives
    // "A, B or C". A single choice gets no separator, because i is 0.
    if (i > 0) joined += i + 1 == control.choices.size() ? last : separator;
    joined += asOptions ? OptionNameOf(control.choices[i]) : control.choices[i];
  }
  return joined;
}

// Reads valid_min and valid_max, the limits ParseSlider enforces, and not slider_min and
// slider_max, which may differ from them.
std::string ValidRange(const PF_FixedSliderDef& slider) {
  return FormatNumber(FromFixed(slider.valid_min), 0) + " to " +
         FormatNumber(FromFixed(slider.valid_max), 0);
}

// Point: X,Y in full-resolution layer pixels or percentages of the layer
// ("320,50%"); the default is a percentage, as a host reads a point default.

constexpr const char* kAxisSizes[] = {"width", "height"};

std::string PointDefault(const Control& control) {
  const PF_PointDef& point = control.record.u.td;
  return FormatNumber(FromFixed(point.x_dephault), 0) + "%, " +
         FormatNumber(FromFixed(point.y_dephault), 0) + "% of the layer";
}

// Pixels ("-12.5") or, with a '%' right after the number, a percentage.
void ParseCoordinate(const Control& control, std::string_view text, std::size_t axis,
                     ControlValue& value) {
  // The sign is cut off before the number is parsed, so "50%" is stored as 50 with its flag set
  // and not as a fraction.
  const bool percent = text.ends_with('%');
  const std::string_view number = percent ? text.substr(0, text.size() - 1) : text;
  try {
    value[axis] = ParseNumber(number, Flag(control));
  } catch (const CommandError&) {
    // Replaces the error from ParseNumber, so that the user reads that this option takes both
    // pixels and percentages.
    throw UsageError(Flag(control) + ": " + Quoted(text) +
                     " is not a number of pixels or a percentage of the layer");
  }
  value.percentOfLayer[axis] = percent;
  // Pixels can be checked at once. A percentage has no length until the layer's size is known, so
  // its check waits for PointOnLayer.
  if (!percent && !NearestFixed(value[axis])) {
    throw UsageError(Flag(control) + ": " + Shown(text) +
                     " is outside the positions the host can hand on (" + FixedRangeText() +
                     " layer pixels)");
  }
}

ControlValue ParsePoint(const Control& control, std::string_view text) {
  const std::vector<std::string_view> parts = SplitList(text);
  if (parts.size() != 2) {
    throw UsageError(Flag(control) + ": " + Quoted(text) + " is not a position X,Y");
  }
  ControlValue value{};
  for (std::size_t axis = 0; axis < 2; ++axis) ParseCoordinate(control, parts[axis], axis, value);
  return value;
}

// A percentage of a layer side in pixels, as a host reads a point default.
double PercentOf(A_long side, double percent) { return side * percent / 100.0; }

// The percentages a 16.16 position holds along a side, truncated inwards so
// that every value said lies inside.
std::string PercentRangeText(A_long side) {
  // Scaling by another 100, truncating and dividing again keeps two decimals and cuts towards
  // zero. On a side of 1920 pixels the lower end, -32768, is -1706.666...% and becomes -1706.66,
  // which still fits; rounding would give -1706.67, which does not.
  const auto percent = [side](double pixels) {
    return FormatNumber(std::trunc(pixels / side * 100.0 * 100.0) / 100.0, 0) + "%";
  };
  return percent(FromFixed(std::numeric_limits<PF_Fixed>::min())) + " to " +
         percent(FromFixed(std::numeric_limits<PF_Fixed>::max()));
}

// Each axis is handled by its own flag: pixels pass through, already checked by ParseCoordinate,
// and 25% of a 1920 pixel width becomes 480. The flags of the result stay false, so resolving it a
// second time changes nothing. The range error quotes the percentage as given and the percentages
// this side allows, not the computed pixels.
ControlValue PointOnLayer(const Control& control, const ControlValue& value, A_long fullWidth,
                          A_long fullHeight) {
  const A_long sides[] = {fullWidth, fullHeight};
  ControlValue pixels{};
  for (std::size_t axis = 0; axis < 2; ++axis) {
    if (!value.percentOfLayer[axis]) {
      pixels[axis] = value[axis];
      continue;
    }
    pixels[axis] = PercentOf(sides[axis], value[axis]);
    if (!NearestFixed(pixels[axis])) {
      throw UsageError(Flag(control) + ": " + FormatNumber(value[axis], 0) +
                       "% is outside the positions the host can hand on (" +
                       PercentRangeText(sides[axis]) + " of this layer's " + kAxisSizes[axis] +
                       " of " + std::to_string(sides[axis]) + " pixels)");
    }
  }
  return pixels;
}

// A host reads a point default as percentages of the full-resolution layer.
ControlValue PointFromDefault(const Control& control, A_long fullWidth, A_long fullHeight) {
  const PF_PointDef& point = control.record.u.td;
  // The range is not checked here. EffectSettings::ApplyFrame does that at its own downsample,
  // where the error can say that a default is at fault and not something the user typed.
  ControlValue value{};
  value[0] = PercentOf(fullWidth, FromFixed(point.x_dephault));
  value[1] = PercentOf(fullHeight, FromFixed(point.y_dephault));
  return value;
}

// Writes both numbers as they stand and does not look at percentOfLayer, so a point given in
// percentages has to go through PointOnLayer first to appear in pixels.
std::string PointPageValue(const Control&, const ControlValue& value) {
  return "[" + JsonNumber(value[0]) + "," + JsonNumber(value[1]) + "]";
}

std::string PointPage(const Control& control, A_long fullWidth, A_long fullHeight) {
  return JsonField("default",
                   PointPageValue(control, PointFromDefault(control, fullWidth, fullHeight)));
}

PF_ParamDef ApplyPoint(const Control& control, const ControlValue& value, int downsample) {
  // Starting from the registered record keeps the fields that are not set here, such as the
  // default, as the module registered them.
  PF_ParamDef def = control.record;
  // Values are in full-resolution pixels but the record holds positions on the reduced layer, so x
  // = 300 at a downsample of 2 is stored as 150. The range check in Fixed applies to the divided
  // number. A downsample of 0 is not handled.
  def.u.td.x_value = Fixed(control, value[0] / downsample);
  def.u.td.y_value = Fixed(control, value[1] / downsample);
  return def;
}

// Slider: a number within the record's valid range.

std::string SliderDefault(const Control& control) {
  const PF_FixedSliderDef& slider = control.record.u.fd;
  return FormatNumber(FromFixed(slider.dephault), slider.precision);
}

ControlValue ParseSlider(const Control& control, std::string_view text) {
  const double value = ParseNumber(text, Flag(control));
  const double low = FromFixed(control.record.u.fd.valid_min);
  const double high = FromFixed(control.record.u.fd.valid_max);
  // Both ends are allowed. The test is negated as a whole so that NaN, for which each comparison
  // is false, is refused as well; testing value < low || value > high would let it through.
  if (!(value >= low && value <= high)) {
    throw UsageError(Flag(control) + ": " + Shown(text) + " is outside " + control.label +
                     "'s range " + ValidRange(control.record.u.fd));
  }
  // A slider uses only the first of the three numbers. The others stay 0 in each key, so ValueAt
  // can interpolate all three without looking at the kind.
  return {value, 0.0, 0.0};
}

std::string SliderPageValue(const Control&, const ControlValue& value) {
  return JsonNumber(value[0]);
}

std::string SliderPage(const Control& control, A_long, A_long) {
  const PF_FixedSliderDef& slider = control.record.u.fd;
  return JsonField("min", JsonNumber(FromFixed(slider.valid_min))) + "," +
         JsonField("max", JsonNumber(FromFixed(slider.valid_max))) + "," +
         JsonField("sliderMin", JsonNumber(FromFixed(slider.slider_min))) + "," +
         JsonField("sliderMax", JsonNumber(FromFixed(slider.slider_max))) + "," +
         JsonField("precision", std::to_string(slider.precision)) + "," +
         JsonField("default", SliderPageValue(control, {FromFixed(slider.dephault), 0.0, 0.0}));
}

// The downsample goes unused: a slider's number is handed on the same at each resolution, unlike a
// point's position.
PF_ParamDef ApplySlider(const Control& control, const ControlValue& value, int) {
  PF_ParamDef def = control.record;
  def.u.fd.value = Fixed(control, value[0]);
  return def;
}

// Popup: a choice by name ("center", "Center" and "CENTER" name "Center"); the
// value is its position counted from 1.

std::string PopupDefault(const Control& control) {
  // Subtracting before the cast lets one comparison cover both ends. A default of 2 reads index 1,
  // while a default of 0 gives -1, which turns into a huge unsigned number and falls to "none"
  // like a default past the last choice.
  const auto choice = static_cast<std::size_t>(control.record.u.pd.dephault - 1);
  return choice < control.choices.size() ? control.choices[choice] : "none";
}

ControlValue ParsePopup(const Control& control, std::string_view text) {
  for (std::size_t i = 0; i < control.choices.size(); ++i) {
    // The first match wins, so of two choices that reduce to the same option name only the earlier
    // can be picked by name. Empty text is refused before the comparison, as it could otherwise
    // match a choice whose own name reduces to nothing.
    if (!text.empty() && OptionNameOf(text) == OptionNameOf(control.choices[i])) {
      return {static_cast<double>(i + 1), 0.0, 0.0};
    }
  }
  throw UsageError(Flag(control) + ": unknown choice " + Quoted(text) + " (" +
                   JoinedChoices(control, ", ", " or ", true) + ")");
}

// Choices count from 1; a value that is none of them has no name.
std::string PopupPageValue(const Control& control, const ControlValue& value) {
  for (std::size_t i = 0; i < control.choices.size(); ++i) {
    // Comparing doubles for equality works because both sides are whole numbers: ParsePopup stores
    // i + 1 and the registered default is an integer.
    if (value[0] == static_cast<double>(i + 1)) return JsonString(OptionNameOf(control.choices[i]));
  }
  return JsonString("");
}

std::string PopupPage(const Control& control, A_long, A_long) {
  std::string choices;
  for (std::size_t i = 0; i < control.choices.size(); ++i) {
    choices += std::string(i == 0 ? "" : ",") + "{" +
               JsonField("value", JsonString(OptionNameOf(control.choices[i]))) + "," +
               JsonField("label", JsonString(control.choices[i])) + "}";
  }
  // The registered default takes the same path as a given value, so one outside the choices
  // becomes an empty name instead of reading past the vector.
  const ControlValue dephault{static_cast<double>(control.record.u.pd.dephault), 0.0, 0.0};
  return JsonField("choices", "[" + choices + "]") + "," +
         JsonField("default", PopupPageValue(control, dephault));
}

PF_ParamDef ApplyPopup(const Control& control, const ControlValue& value, int) {
  PF_ParamDef def = control.record;
  // The cast loses nothing, because a popup does not interpolate and its value stays a whole
  // choice number between keyframes too.
  def.u.pd.value = static_cast<A_long>(value[0]);
  return def;
}

// Checkbox: a switch; given means on.

ControlValue ParseCheckbox(const Control&, std::string_view) { return {1.0, 0.0, 0.0}; }

// Runs only for a checkbox that was given, with the 1 from ParseCheckbox. For one left out,
// ApplyFrame puts back the registered record, so a box that is on by default stays on.
PF_ParamDef ApplyCheckbox(const Control& control, const ControlValue& value, int) {
  PF_ParamDef def = control.record;
  def.u.bd.value = static_cast<PF_ParamValue>(value[0]);
  return def;
}

// Colour: R,G,B or #RRGGBB, channels 0 to 255; alpha is always full.

std::string ColorDefault(const Control& control) {
  const PF_Pixel& c = control.record.u.cd.dephault;
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

ControlValue ParseColor(const Control& control, std::string_view text) {
  const std::array<int, 3> rgb = ParseRgb(text, Flag(control));
  // The channels are kept as doubles so that a blend between two keyframes can hold fractions;
  // Channel rounds them when the record or the page text is written.
  return {static_cast<double>(rgb[0]), static_cast<double>(rgb[1]), static_cast<double>(rgb[2])};
}

// Channels lie in 0..255, checked when parsed; between two keyframes a
// channel is rounded to the nearest integer.
A_u_char Channel(double value) { return static_cast<A_u_char>(std::round(value)); }

std::string ColorPageValue(const Control&, const ControlValue& value) {
  // Room for '#', six digits and the terminator. Channel returns a single byte, so each %02x
  // writes exactly two digits: 255, 128, 0 gives "#ff8000".
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", Channel(value[0]), Channel(value[1]),
                Channel(value[2]));
  return JsonString(hex);
}

std::string ColorPage(const Control& control, A_long, A_long) {
  const PF_Pixel& c = control.record.u.cd.dephault;
  return JsonField(
      "default", ColorPageValue(control, {static_cast<double>(c.red), static_cast<double>(c.green),
                                          static_cast<double>(c.blue)}));
}

PF_ParamDef ApplyColor(const Control& control, const ControlValue& value, int) {
  PF_ParamDef def = control.record;
  // PF_Pixel starts with alpha, so the 255 comes before red, green and blue; moving it to the end
  // would shift the channels.
  def.u.cd.value = {255, Channel(value[0]), Channel(value[1]), Channel(value[2])};
  return def;
}

// In the order of ControlKind.
constexpr ControlKindTraits kKinds[] = {
    {.kind = ControlKind::kPoint,
     .type = PF_Param_POINT,
     .typeName = "point",
     .isSwitch = false,
     .keyframes = true,
     .interpolates = true,
     .metavar = [](const Control&) -> std::string { return "X,Y"; },
     .rangeText = [](const Control&) -> std::string { return "layer pixels, or % of the layer"; },
     .helpText =
         [](const Control& c) {
           return c.label + ", in full-resolution layer pixels, or percentages of the layer " +
                  "as in 25%,50% (default " + PointDefault(c) + ")";
         },
     .defaultText = PointDefault,
     .parse = ParsePoint,
     .apply = ApplyPoint,
     .onLayer = PointOnLayer,
     .unsetValue = PointFromDefault,
     .isDefault = [](const Control&, const ControlValue&) { return false; },
     .pageSettings = PointPage,
     .pageValue = PointPageValue},
    {.kind = ControlKind::kSlider,
     .type = PF_Param_FIX_SLIDER,
     .typeName = "slider",
     .isSwitch = false,
     .keyframes = true,
     .interpolates = true,
     .metavar = [](const Control&) -> std::string { return "V"; },
     .rangeText =
         [](const Control& c) {
           // Gives both ranges: first what the option accepts, then in brackets the stretch the
           // slider itself covers.
           const PF_FixedSliderDef& slider = c.record.u.fd;
           return ValidRange(slider) + " (slider " + FormatNumber(FromFixed(slider.slider_min), 0) +
                  " to " + FormatNumber(FromFixed(slider.slider_max), 0) + ")";
         },
     .helpText =
         [](const Control& c) {
           return c.label + ", " + ValidRange(c.record.u.fd) + " (default " + SliderDefault(c) +
                  ")";
         },
     .defaultText = SliderDefault,
     .parse = ParseSlider,
     .apply = ApplySlider,
     .onLayer = nullptr,
     .unsetValue = nullptr,
     .isDefault = [](const Control& c,
                     const ControlValue& v) { return v[0] == FromFixed(c.record.u.fd.dephault); },
     .pageSettings = SliderPage,
     .pageValue = SliderPageValue},
    {.kind = ControlKind::kPopup,
     .type = PF_Param_POPUP,
     .typeName = "popup",
     .isSwitch = false,
     .keyframes = true,
     .interpolates = false,
     .metavar = [](const Control& c) { return JoinedChoices(c, "|", "|", true); },
     .rangeText = [](const Control& c) { return JoinedChoices(c, ", ", ", ", false); },
     .helpText =
         [](const Control& c) {
           // The choices are not repeated here, since metavar already lists them. The default goes
           // through OptionNameOf to match the spelling used there.
           return c.label + " (default " + OptionNameOf(PopupDefault(c)) + ")";
         },
     .defaultText = PopupDefault,
     .parse = ParsePopup,
     .apply = ApplyPopup,
     .onLayer = nullptr,
     .unsetValue = nullptr,
     .isDefault = [](const Control& c,
                     const ControlValue& v) { return v[0] == c.record.u.pd.dephault; },
     .pageSettings = PopupPage,
     .pageValue = PopupPageValue},
    {.kind = ControlKind::kCheckbox,
     .type = PF_Param_CHECKBOX,
     .typeName = "checkbox",
     .isSwitch = true,
     .keyframes = false,
     .interpolates = false,
     .metavar = [](const Control&) -> std::string { return ""; },
     .rangeText = [](const Control&) -> std::string { return "on, off"; },
     .helpText = [](const Control& c) { return "turn " + c.label + " on (default off)"; },
     .defaultText = [](const Control& c) -> std::string {
       return c.record.u.bd.dephault ? "on" : "off";
     },
     .parse = ParseCheckbox,
     .apply = ApplyCheckbox,
     .onLayer = nullptr,
     .unsetValue = nullptr,
     .isDefault = [](const Control& c, const ControlValue&) { return c.record.u.bd.dephault != 0; },
     .pageSettings =
         [](const Control& c, A_long, A_long) {
           return JsonField("default", c.record.u.bd.dephault ? "true" : "false");
         },
     .pageValue = [](const Control&, const ControlValue& v) -> std::string {
       // A zero-initialised ControlValue therefore reads as off, and the 1 from ParseCheckbox as
       // on.
       return v[0] ? "true" : "false";
     }},
    {.kind = ControlKind::kColor,
     .type = PF_Param_COLOR,
     .typeName = "color",
     .isSwitch = false,
     .keyframes = true,
     .interpolates = true,
     .metavar = [](const Control&) -> std::string { return "R,G,B"; },
     .rangeText = [](const Control&) -> std::string { return "0 to 255 per channel"; },
     .helpText =
         [](const Control& c) {
           return c.label + " as R,G,B from 0 to 255 or '#RRGGBB' (default " + ColorDefault(c) +
                  ")";
         },
     .defaultText = ColorDefault,
     .parse = ParseColor,
     .apply = ApplyColor,
     .onLayer = nullptr,
     .unsetValue = nullptr,
     .isDefault =
         [](const Control& c, const ControlValue& v) {
           const PF_Pixel& d = c.record.u.cd.dephault;
           // Alpha is left out of the comparison, because the command line cannot set it and
           // ApplyColor writes 255 whatever the default holds.
           return v[0] == d.red && v[1] == d.green && v[2] == d.blue;
         },
     .pageSettings = ColorPage,
     .pageValue = ColorPageValue},
};

// Guards the direct indexing in TraitsOf at compile time. Each row's kind must equal its position
// and the row count must be kColor + 1, so a row that is moved or missing stops the build. The
// count relies on kColor being the last enumerator: a kind added after it has to take its place
// here, or a missing row for it goes unnoticed.
constexpr bool InKindOrder() {
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
  }
  return std::size(kKinds) == static_cast<std::size_t>(ControlKind::kColor) + 1;
}
static_assert(InKindOrder());

}  // namespace

// There is no bounds check, so the kind must be one of the enumerators. The reference points into
// a constant table and stays valid for the whole run.
const ControlKindTraits& TraitsOf(ControlKind kind) {
  return kKinds[static_cast<std::size_t>(kind)];
}

// Record types are not positions in the table, so this has to search. ControlsOf relies on the
// null result to pass over records that cannot be set.
const ControlKindTraits* TraitsOfType(PF_ParamType type) {
  for (const ControlKindTraits& traits : kKinds) {
    if (traits.type == type) return &traits;
  }
  return nullptr;
}

}  // namespace cli
