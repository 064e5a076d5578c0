// The plug-in's parameters as frei0r hosts list and hand them over: the
// effect's controls, found by their labels among those the module
// registers, then the compositing mode and the threshold before the rays
// (a constant: hosts animate doubles themselves). The Center is two
// doubles, since MLT (melt, Kdenlive, Shotcut) passes no frei0r position. A
// host's value of a control becomes the option `solvane render` takes for
// it, so that both are checked alike.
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

// Which coordinate of a point control a parameter carries.
enum class Axis { kNone, kX, kY };

struct HostParam {
  const char* name;     // as hosts list it
  const char* control;  // the label of the effect's control it sets, or null
  Axis axis;            // a point control's coordinate, as a double
  int type;             // F0R_PARAM_*
  const char* explanation;
};

// In the order hosts show them. A point's Y comes right after its X.
inline constexpr HostParam kHostParams[] = {
    {"Center X", "Center", Axis::kX, F0R_PARAM_DOUBLE,
     "Where the rays come from across the frame: 0 at the left, 1 at the right"},
    {"Center Y", "Center", Axis::kY, F0R_PARAM_DOUBLE,
     "Where the rays come from down the frame: 0 at the top, 1 at the bottom"},
    {"Intensity", "Intensity", Axis::kNone, F0R_PARAM_DOUBLE,
     "0 to 1 across the Intensity slider of the effect"},
    {"Ray Length", "Ray Length", Axis::kNone, F0R_PARAM_DOUBLE,
     "0 to 1 across the Ray Length slider of the effect"},
    {"Burst", "Burst", Axis::kNone, F0R_PARAM_STRING,
     "A Burst choice by name, as `solvane params` lists them"},
    {"Halo Alpha", "Halo Alpha", Axis::kNone, F0R_PARAM_BOOL,
     "Lights the edges of the frame's alpha"},
    {"Set Color", "Set Color", Axis::kNone, F0R_PARAM_BOOL,
     "Paints the rays in Color instead of the frame's colours"},
    {"Color", "Color", Axis::kNone, F0R_PARAM_COLOR, "The rays' colour when Set Color is on"},
    {"Composite", nullptr, Axis::kNone, F0R_PARAM_STRING,
     "The rays onto the frame: replace, over, add or screen"},
    {"Threshold", nullptr, Axis::kNone, F0R_PARAM_DOUBLE,
     "Only what is brighter sends rays: 0 (all, the default) to 1 (white only)"},
};
inline constexpr int kHostParamCount = static_cast<int>(std::size(kHostParams));
// The parameters that set the effect's controls come first.
inline constexpr int kControlParamCount = 8;
inline constexpr int kCompositeParam = kControlParamCount;
inline constexpr int kThresholdParam = kCompositeParam + 1;
static_assert(kHostParams[kCompositeParam].control == nullptr);
static_assert(kHostParams[kThresholdParam].control == nullptr);

// One parameter's value as a host hands it over; the field of its type counts.
struct HostValue {
  double number = 0.0;              // bool, double
  f0r_param_position_t position{};  // a point control's X and Y parameters together
  f0r_param_color_t color{};
  std::string text;  // string
};

// The value a host handed over at `param` (what frei0r points at for the
// type); a string parameter given a null string reads as empty.
HostValue ReadHostValue(int type, const void* param);
// The value written where a host asks for it; a string points into `value`,
// valid while it is unchanged.
void WriteHostValue(int type, const HostValue& value, void* param);
// As a message shows it: "0.75", "1,0.5,0", "fade".
std::string ValueText(int type, const HostValue& value);

// The registered default of the parameter's control as its host value.
HostValue DefaultHostValue(const HostParam& param, const Control& control);

// The option `solvane render` takes for the control's value in a frame of
// `width` x `height` pixels; empty for a checkbox that is off. A point's
// value is its two coordinates as a position. Positions go
// to layer pixels, a slider's 0 to 1 onto its slider range, colours to
// channels from 0 to 255. A usage error for a colour channel outside 0 to 1.
std::optional<GivenOption> OptionOf(const Control& control, const HostValue& value, unsigned width,
                                    unsigned height);

}  // namespace cli::frei0r
