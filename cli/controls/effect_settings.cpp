/*
 * Turns the option texts of each control into sorted keys once, then works out one value per
 * control for each frame and writes it into the host's records. The constructor does the parsing.
 * ApplyFrame takes the given setting, a default relative to the layer or the registered record,
 * and ValueAt interpolates in full-resolution pixels before the kind's apply scales and rounds.
 * Settings hold pointers to the caller's Control objects, so these must outlive the EffectSettings
 * and stay where they are.
 */
#include "effect_settings.h"

#include <algorithm>
#include <limits>
#include <string>

#include "command_error.h"
#include "control_kinds.h"
#include "fixed_point.h"
#include "keyframe_interpolation.h"
#include "keyframes.h"

namespace cli {
namespace {

std::string Flag(const Control& control) { return "--" + control.option; }

ControlSetting ParseSetting(const Control& control, const std::vector<std::string>& texts) {
  const ControlKindTraits& traits = TraitsOf(control.kind);
  ControlSetting setting{&control, {}};
  for (const std::string& text : texts) {
    // A switch's text is taken whole and never split at '@', so its key carries no frame.
    const KeyframeText key =
        traits.isSwitch ? KeyframeText{text, std::nullopt} : SplitKeyframe(text, Flag(control));
    if (key.frame && !control.keyframable) {
      throw UsageError(Flag(control) + " cannot be keyframed: " + control.label +
                       " does not vary over time");
    }
    setting.keys.push_back({key.frame, traits.parse(control, key.value)});
  }
  SortKeys(setting.keys, Flag(control));
  return setting;
}

// A key's value in full-resolution layer pixels on this layer.
ControlValue OnLayer(const Control& control, const ControlValue& value, A_long fullWidth,
                     A_long fullHeight) {
  const auto onLayer = TraitsOf(control.kind).onLayer;
  return onLayer ? onLayer(control, value, fullWidth, fullHeight) : value;
}

// Whether a value taken from a layer-relative default fits the host's 16.16
// numbers at the current resolution.
bool PositionFits(const ControlValue& value, int downsample) {
  // The range ends just below 32768, so an x of 40000 fails at a downsample of 1 but fits at 2,
  // where it becomes 20000.
  return NearestFixed(value[0] / downsample) && NearestFixed(value[1] / downsample);
}

// A default no one gave is explained by what happened: the layer is wider
// or taller than the host's positions reach, which is no fault of the user's.
CommandError DefaultBeyondTheHost(const Control& control, const ControlValue& value,
                                  A_long fullWidth, A_long fullHeight, int downsample) {
  // Expects a value PositionFits has refused: if x fits, y must be the one out of range. When both
  // are, the message names the width.
  const bool wide = !NearestFixed(value[0] / downsample);
  return UsageError("this " + std::to_string(fullWidth) + "x" + std::to_string(fullHeight) +
                    " layer is " + (wide ? "wider" : "taller") +
                    " than the positions the host can hand on reach (" + FixedRangeText() +
                    (downsample > 1 ? " at this resolution" : "") + "), so the default " +
                    control.label + ", " + TraitsOf(control.kind).defaultText(control) + " (" +
                    FormatNumber(value[0], 0) + "," + FormatNumber(value[1], 0) +
                    "), cannot be handed on; give " + Flag(control) + " X,Y within that range");
}

}  // namespace

ControlValue ValueAt(const ControlSetting& setting, std::int32_t frame, A_long fullWidth,
                     A_long fullHeight) {
  // A copy, because percentages resolve differently on each layer size while the stored keys serve
  // every call.
  std::vector<ControlKey> keys = setting.keys;
  for (ControlKey& key : keys)
    key.value = OnLayer(*setting.control, key.value, fullWidth, fullHeight);
  // Frames as doubles: their differences are exact. A constant has no frame.
  const sim::KeyframePlace place = sim::PlaceAmong(
      std::span<const ControlKey>(keys), static_cast<double>(frame),
      [](const ControlKey& key) { return static_cast<double>(key.frame.value_or(0)); });
  const ControlValue& held = keys[place.held].value;
  if (!place.next || !TraitsOf(setting.control->kind).interpolates) return held;
  const ControlValue& next = keys[*place.next].value;
  // Starts with percentOfLayer false, which is right here because the keys are already in pixels.
  // A slider keyed 0@0 and 100@10 gives 40 at frame 4.
  ControlValue value{};
  for (std::size_t i = 0; i < value.size(); ++i) {
    value[i] = sim::Interpolate(held[i], next[i], place.fraction);
  }
  return value;
}

A_long TimeOfFrame(std::int32_t frame, const Timebase& timebase) {
  // Widened before multiplying, so the product cannot overflow before the check sees it: frame
  // 3000000 with a timeStep of 1001 gives 3003000000, past the 32-bit limit of 2147483647.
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
    // A control without texts gets no entry, which is how ApplyFrame knows to fall back to a
    // default.
    if (!texts.empty()) given_.push_back(ParseSetting(control, texts));
  }
}

void EffectSettings::ApplyFrame(sim::Host& host, std::int32_t frame, A_long fullWidth,
                                A_long fullHeight, int downsample) const {
  for (const Control* control : controls_) {
    const ControlKindTraits& traits = TraitsOf(control->kind);
    // Matched by address, which works because both lists were filled from the same span of
    // controls.
    const auto setting = std::find_if(given_.begin(), given_.end(), [&](const ControlSetting& s) {
      return s.control == control;
    });
    ControlValue value{};
    if (setting != given_.end()) {
      value = ValueAt(*setting, frame, fullWidth, fullHeight);
    } else if (traits.unsetValue) {
      value = traits.unsetValue(*control, fullWidth, fullHeight);
      // Reads the first two numbers as x and y, so a kind that provides unsetValue must yield a
      // position.
      if (!PositionFits(value, downsample))
        throw DefaultBeyondTheHost(*control, value, fullWidth, fullHeight, downsample);
    } else {
      // As registered: a session that renders again (the preview, the frei0r
      // plug-in) must not keep a value an earlier render was given.
      host.Param(control->index).u = control->record.u;
      continue;
    }
    // Only the union with the value is copied; the other fields of the host's record stay as they
    // are.
    host.Param(control->index).u = traits.apply(*control, value, downsample).u;
  }
}

}  // namespace cli
