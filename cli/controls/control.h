// One of the effect's controls as the command offers it, derived from the
// record the module registered.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "AE_Effect.h"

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

// One value of a control, in command-line units: a point's x and y in
// full-resolution layer pixels, a slider's number, a popup's choice number,
// a checkbox's 1, a colour's red, green and blue. A point's x or y may
// instead be a percentage of the full-resolution layer's width or height, as
// a host reads a point default; it becomes pixels once the layer is known.
struct ControlValue : std::array<double, 3> {
  ControlValue() : std::array<double, 3>{} {}
  ControlValue(double a, double b, double c) : std::array<double, 3>{a, b, c} {}

  std::array<bool, 2> percentOfLayer{};  // of a point's x and y
};

}  // namespace cli
