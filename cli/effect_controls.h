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
std::vector<OptionSpec> OptionSpecsOf(std::span<const Control> controls);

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
A_long TimeOfFrame(std::int32_t frame, const Timebase& timebase);

// The values given on the command line, checked against the records.
class EffectSettings {
 public:
  // Throws a usage error naming the option for a malformed value, a value
  // outside the record's valid range, an unknown popup choice, keyframes on a
  // control that cannot vary over time, or a frame keyed twice.
  EffectSettings(std::span<const Control> controls, const ParsedArguments& args);

  // Stores the values in the host: constants as the stored values, keyframes
  // as the host's keyframes. Positions are handed on in the grid of the
  // current resolution (divided by `downsample`), each rounded to the nearest
  // 16.16 value, as are slider values.
  void Apply(sim::Host& host, int downsample, const Timebase& timebase) const;

  // Points left at their default take it, as a host reads a point default:
  // percentages of the full-resolution layer's size. Called for every frame,
  // since the frames of a sequence may differ in size.
  void ApplyPointDefaults(sim::Host& host, A_long fullWidth, A_long fullHeight,
                          int downsample) const;

  const std::vector<ControlSetting>& Given() const { return given_; }

 private:
  std::vector<const Control*> controls_;
  std::vector<ControlSetting> given_;
};

// Nearest 16.16 value, halves away from zero; empty when out of range.
std::optional<PF_Fixed> NearestFixed(double value);

}  // namespace cli
