/*
 * Builds two JSON objects by joining strings: one that describes the whole preview, and a small
 * one with the values that change from frame to frame. Both take a control's kind-specific part
 * from its kind's traits, and both pass over settings whose first key has no frame. Field values
 * are inserted as finished JSON, so text goes through JsonString first while numbers, lists and
 * true or false go in bare. Nothing is kept between calls.
 */
#include "preview_setup_json.h"

#include "compositing.h"
#include "control_kinds.h"
#include "json_text.h"
#include "threshold.h"

namespace cli {
namespace {

std::string Strings(std::span<const char* const> names) {
  std::string list;
  // The comma depends on what is already in the list, so the first name gets none: "high" and
  // "draft" become ["high","draft"], and no names give [].
  for (const char* name : names) list += (list.empty() ? "" : ",") + JsonString(name);
  return "[" + list + "]";
}

// The threshold as the page's sliders are described, 0 to 1 in thousandths.
std::string ThresholdSlider() {
  const std::string low = JsonNumber(kLowestThreshold), high = JsonNumber(kHighestThreshold);
  // The limits serve twice, as the range allowed and as the range the slider spans.
  return "{" + JsonField("option", JsonString("threshold")) + "," +
         JsonField("label", JsonString("Threshold")) + "," +
         JsonField("kind", JsonString("slider")) + "," + JsonField("disabled", "false") + "," +
         JsonField("min", low) + "," + JsonField("max", high) + "," + JsonField("sliderMin", low) +
         "," + JsonField("sliderMax", high) + "," + JsonField("precision", "3") + "," +
         JsonField("default", JsonNumber(0.0)) + "}";
}

}  // namespace

std::string PreviewSetupJson(const PreviewSetup& setup, std::span<const Control> controls,
                             A_long fullWidth, A_long fullHeight) {
  std::string list;
  for (const Control& control : controls) {
    // The std::string is needed because two literals cannot be added. The kind's own settings
    // follow a comma, so pageSettings must return at least one field, without a comma at either
    // end.
    list += std::string(list.empty() ? "" : ",") + "{" +
            JsonField("option", JsonString(control.option)) + "," +
            JsonField("label", JsonString(control.label)) + "," +
            JsonField("kind", JsonString(TraitsOf(control.kind).typeName)) + "," +
            JsonField("disabled", control.record.ui_flags & PF_PUI_DISABLED ? "true" : "false") +
            "," + TraitsOf(control.kind).pageSettings(control, fullWidth, fullHeight) + "}";
  }
  // Pairs in order: a keyframed control comes once per keyframe.
  std::string initial;
  for (const auto& [name, value] : setup.initial) {
    initial += (initial.empty() ? "[" : ",[") + JsonString(name) + "," + JsonString(value) + "]";
  }
  std::string keyframed;
  // Parsing the first values again gathers a control's separate keyframe pairs into one setting,
  // and throws a usage error if they do not parse. The request is a named variable so that the
  // settings looped over below outlive the loop's first expression.
  const PreviewRequest first(setup, controls, setup.initial);
  for (const ControlSetting& setting : first.Values().Given()) {
    // The first key speaks for the whole setting, so a setting must never have an empty key list.
    if (!setting.keys.front().frame) continue;
    keyframed += (keyframed.empty() ? "" : ",") + JsonString(setting.control->option);
  }
  if (first.Settings().threshold.Keyframed()) {
    keyframed += (keyframed.empty() ? "" : ",") + JsonString("threshold");
  }
  // Frames 1 to 48 give [1,48]; a still gives null, not an empty list.
  const std::string frames = setup.frames ? "[" + std::to_string(setup.frames->first) + "," +
                                                std::to_string(setup.frames->last) + "]"
                                          : "null";
  constexpr const char* kResolutions[] = {"full", "half", "third", "quarter"};
  constexpr const char* kQualities[] = {"high", "draft"};
  std::string composites;
  // Taken from the shared table, so a mode added there reaches the page without a change here.
  for (const CompositeModeName& mode : kCompositeModes) {
    composites += (composites.empty() ? "" : ",") + JsonString(mode.name);
  }
  return "{" + JsonField("input", JsonString(setup.input)) + "," +
         JsonField("output", JsonString(SaveTarget(setup))) + "," + JsonField("frames", frames) +
         "," + JsonField("width", std::to_string(fullWidth)) + "," +
         JsonField("height", std::to_string(fullHeight)) + "," +
         JsonField("controls", "[" + list + "]") + "," + JsonField("threshold", ThresholdSlider()) +
         "," + JsonField("resolutions", Strings(kResolutions)) + "," +
         JsonField("qualities", Strings(kQualities)) + "," +
         JsonField("composites", "[" + composites + "]") + "," +
         JsonField("initial", "[" + initial + "]") + "," +
         JsonField("keyframed", "[" + keyframed + "]") + "}";
}

std::string AnimatedValuesJson(const EffectSettings& values, const KeyframedNumber& threshold,
                               std::int32_t frame, A_long fullWidth, A_long fullHeight) {
  std::string fields;
  for (const ControlSetting& setting : values.Given()) {
    if (!setting.keys.front().frame) continue;
    const Control& control = *setting.control;
    // The layer's full size goes to ValueAt along with the frame, whatever resolution the preview
    // is shown at.
    fields += (fields.empty() ? "" : ",") +
              JsonField(control.option.c_str(),
                        TraitsOf(control.kind)
                            .pageValue(control, ValueAt(setting, frame, fullWidth, fullHeight)));
  }
  if (threshold.Keyframed()) {
    fields += (fields.empty() ? "" : ",") + JsonField("threshold", JsonNumber(threshold.At(frame)));
  }
  // With nothing keyframed this is {}, still a valid object.
  return "{" + fields + "}";
}

}  // namespace cli
