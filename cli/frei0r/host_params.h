// The plug-in's parameters as frei0r hosts list and hand them over: the
// effect's controls, found by their labels among those the module
// registers, then the compositing mode. A host's value of a control becomes
// the option `solvane render` takes for it, so that both are checked alike.
#pragma once

// The header declares C functions without saying so.
extern "C" {
#include <frei0r.h>
}

#include <iterator>
#include <optional>
#include <string>

#include "arguments.h"
#include "control.h"

namespace cli::frei0r {

struct HostParam {
  const char* name;  // a control's label, or "Composite"
  int type;          // F0R_PARAM_*
  const char* explanation;
};

// In the order hosts show them.
inline constexpr HostParam kHostParams[] = {
    {"Center", F0R_PARAM_POSITION,
     "Where the rays come from: x and y from 0 to 1 across the frame, 0,0 at the top left"},
    {"Intensity", F0R_PARAM_DOUBLE, "0 to 1 across the Intensity slider of the effect"},
    {"Ray Length", F0R_PARAM_DOUBLE, "0 to 1 across the Ray Length slider of the effect"},
    {"Burst", F0R_PARAM_STRING, "A Burst choice by name, as `solvane params` lists them"},
    {"Halo Alpha", F0R_PARAM_BOOL, "Lights the edges of the frame's alpha"},
    {"Set Color", F0R_PARAM_BOOL, "Paints the rays in Color instead of the frame's colours"},
    {"Color", F0R_PARAM_COLOR, "The rays' colour when Set Color is on"},
    {"Composite", F0R_PARAM_STRING, "The rays onto the frame: replace, over, add or screen"},
};
inline constexpr int kHostParamCount = static_cast<int>(std::size(kHostParams));
// The parameter that is no control of the effect.
inline constexpr int kCompositeParam = kHostParamCount - 1;

// One parameter's value as a host hands it over; the field of its type counts.
struct HostValue {
  double number = 0.0;  // bool, double
  f0r_param_position_t position{};
  f0r_param_color_t color{};
  std::string text;  // string
};

// The value a host handed over at `param` (what frei0r points at for the
// type); a string parameter given a null string reads as empty.
HostValue ReadHostValue(int type, const void* param);
// The value written where a host asks for it; a string points into `value`,
// valid while it is unchanged.
void WriteHostValue(int type, const HostValue& value, void* param);
// As a message shows it: "0.75", "0.5,0.5", "1,0.5,0", "fade".
std::string ValueText(int type, const HostValue& value);

// The control's registered default as its host value.
HostValue DefaultHostValue(const Control& control);

// The option `solvane render` takes for the control's value in a frame of
// `width` x `height` pixels; empty for a checkbox that is off. Positions go
// to layer pixels, a slider's 0 to 1 onto its slider range, colours to
// channels from 0 to 255. A usage error for a colour channel outside 0 to 1.
std::optional<GivenOption> OptionOf(const Control& control, const HostValue& value, unsigned width,
                                    unsigned height);

}  // namespace cli::frei0r
