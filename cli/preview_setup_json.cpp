/*
 * Builds the JSON text from which the page learns its controls, their ranges and defaults, the
 * image size and the first values. PreviewSetupJson walks the controls once and lets Settings add
 * the part that depends on the kind. The text is put together by hand, so each helper must return
 * complete JSON and the callers place the commas.
 */
#include "preview_setup_json.h"

#include <cstdio>

#include "control_kinds.h"
#include "fixed_point.h"
#include "numbers.h"
#include "params_listing.h"

namespace cli {
namespace {

// Whole numbers and 16.16 values print exactly with 17 significant digits
// at most; FormatNumber gives the shortest exact form.
std::string JsonNumber(double value) { return FormatNumber(value, 0); }

// Only the name is quoted here. The value must be JSON already, so text goes through JsonString
// first.
std::string Field(const char* name, const std::string& value) {
  return JsonString(name) + ":" + value;
}

// The buffer fits exactly: #, six digits and the closing zero. Red 255, green 128, blue 0 gives
// #ff8000; alpha is left out.
std::string HexColor(const PF_Pixel& c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
  return text;
}

// The type's settings: ranges and default in the units of the command line.
std::string Settings(const Control& control, A_long fullWidth, A_long fullHeight) {
  const PF_ParamDef& def = control.record;
  switch (control.kind) {
    case ControlKind::kPoint: {
      // A point's default depends on the image, so it is worked out for the full size and not for
      // a reduced preview.
      const ControlValue at = TraitsOf(control.kind).unsetValue(control, fullWidth, fullHeight);
      return Field("default", "[" + JsonNumber(at[0]) + "," + JsonNumber(at[1]) + "]");
    }
    case ControlKind::kSlider:
      // Two ranges are sent: the valid one limits what may be entered, the slider one is what the
      // slider spans.
      return Field("min", JsonNumber(FromFixed(def.u.fd.valid_min))) + "," +
             Field("max", JsonNumber(FromFixed(def.u.fd.valid_max))) + "," +
             Field("sliderMin", JsonNumber(FromFixed(def.u.fd.slider_min))) + "," +
             Field("sliderMax", JsonNumber(FromFixed(def.u.fd.slider_max))) + "," +
             Field("precision", std::to_string(def.u.fd.precision)) + "," +
             Field("default", JsonNumber(FromFixed(def.u.fd.dephault)));
    case ControlKind::kPopup: {
      std::string choices;
      for (std::size_t i = 0; i < control.choices.size(); ++i) {
        choices += std::string(i == 0 ? "" : ",") + "{" +
                   Field("value", JsonString(OptionNameOf(control.choices[i]))) + "," +
                   Field("label", JsonString(control.choices[i])) + "}";
      }
      // The record counts choices from 1, so a default of 2 is index 1. A default of 0 wraps to a
      // huge index, fails the test below and gives an empty name, as one past the end does.
      const auto dephault = static_cast<std::size_t>(def.u.pd.dephault - 1);
      const std::string defaultName =
          dephault < control.choices.size() ? OptionNameOf(control.choices[dephault]) : "";
      return Field("choices", "[" + choices + "]") + "," +
             Field("default", JsonString(defaultName));
    }
    case ControlKind::kCheckbox:
      return Field("default", def.u.bd.dephault ? "true" : "false");
    case ControlKind::kColor:
      return Field("default", JsonString(HexColor(def.u.cd.dephault)));
  }
  // Reached by a kind without a case above; the null keeps the object valid, since the caller has
  // already written a comma before it.
  return Field("default", "null");
}

std::string Strings(std::span<const char* const> names) {
  std::string list;
  for (const char* name : names) list += (list.empty() ? "" : ",") + JsonString(name);
  return "[" + list + "]";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string PreviewSetupJson(const PreviewSetup& setup, std::span<const Control> controls,
                             A_long fullWidth, A_long fullHeight) {
  std::string list;
  for (const Control& control : controls) {
    list += std::string(list.empty() ? "" : ",") + "{" +
            Field("option", JsonString(control.option)) + "," +
            Field("label", JsonString(control.label)) + "," +
            Field("kind", JsonString(TraitsOf(control.kind).typeName)) + "," +
            Field("disabled", control.record.ui_flags & PF_PUI_DISABLED ? "true" : "false") + "," +
            Settings(control, fullWidth, fullHeight) + "}";
  }
  std::string initial;
  for (const auto& [name, value] : setup.initial) {
    // The first values are all strings, numbers and switches too, in the form a query uses.
    initial += (initial.empty() ? "" : ",") + Field(name.c_str(), JsonString(value));
  }
  constexpr const char* kResolutions[] = {"full", "half", "third", "quarter"};
  constexpr const char* kQualities[] = {"high", "draft"};
  return "{" + Field("input", JsonString(setup.input)) + "," +
         Field("output", JsonString(setup.output)) + "," +
         Field("width", std::to_string(fullWidth)) + "," +
         Field("height", std::to_string(fullHeight)) + "," + Field("controls", "[" + list + "]") +
         "," + Field("resolutions", Strings(kResolutions)) + "," +
         Field("qualities", Strings(kQualities)) + "," + Field("initial", "{" + initial + "}") +
         "}";
}

}  // namespace cli
