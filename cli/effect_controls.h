// The effect's controls as the command offers them, derived from the records
// the module registers: one option per control, named after its label
// ("Ray Length" gives --ray-length), with the record's range, default and
// popup choices. Nothing here knows the effect's parameters by name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "AE_Effect.h"
#include "arguments.h"
#include "host.h"

namespace cli {

enum class ControlKind { kPoint, kSlider, kPopup, kCheckbox, kColor };

struct Control {
  PF_ParamIndex index;
  ControlKind kind;
  std::string label;                 // as the host's effect controls show it
  std::string option;                // without the leading dashes
  std::vector<std::string> choices;  // popup labels; the value is position + 1
  bool keyframable;                  // a checkbox is a switch and never keyframed
  PF_ParamDef record;                // as registered
};

// The registered records the command can set, in index order; records of
// other types are left at their defaults.
std::vector<Control> ControlsOf(const std::vector<PF_ParamDef>& registered);

// "Ray Length" -> "ray-length": lower case, other characters runs of '-'.
std::string OptionNameOf(std::string_view label);

// The options the controls add to the command line.
std::vector<OptionDefinition> OptionDefinitionsOf(std::span<const Control> controls);

// One value of a control, in command-line units: a point's x and y in
// full-resolution layer pixels, a slider's number, a popup's choice number,
// a colour's red, green and blue.
using ControlValue = std::array<double, 3>;

struct ControlKey {
  std::optional<std::int32_t> frame;  // empty: the value holds at every frame
  ControlValue value;
};

struct ControlSetting {
  const Control* control;
  std::vector<ControlKey> keys;  // one constant, or keyframes sorted by frame
};

// The host's clock: frame n is at time n x timeStep in units of 1/timeScale s.
struct Timebase {
  A_long timeStep = 1;
  A_u_long timeScale = 1;
};
// A usage error for a frame whose time does not fit the host's clock.
A_long TimeOfFrame(std::int32_t frame, const Timebase& timebase);

// The values given on the command line, checked against the records.
class EffectSettings {
 public:
  // Throws a usage error naming the option for a malformed value, a value
  // outside the record's valid range, an unknown popup choice, keyframes on a
  // control that cannot vary over time, or a frame keyed twice.
  EffectSettings(std::span<const Control> controls, const ParsedArguments& args);

  // Stores every control's value at `frame` in the host. Between keyframes a
  // point, slider or colour is interpolated linearly in full-resolution
  // units, and a popup keeps the choice of the keyframe before; before the
  // first and after the last the value holds. A point left at its default
  // takes it as a host reads a point default, as percentages of the
  // full-resolution layer's size. Positions are then handed on in the grid of
  // the current resolution (divided by `downsample`); positions and slider
  // values are rounded once to the nearest 16.16 value, colour channels to
  // the nearest integer.
  void ApplyFrame(sim::Host& host, std::int32_t frame, A_long fullWidth, A_long fullHeight,
                  int downsample) const;

  const std::vector<ControlSetting>& Given() const { return given_; }

 private:
  std::vector<const Control*> controls_;
  std::vector<ControlSetting> given_;
};

// Nearest 16.16 value, halves away from zero; empty when out of range.
std::optional<PF_Fixed> NearestFixed(double value);

}  // namespace cli
