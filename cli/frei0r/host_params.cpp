/*
 * Converts a parameter's value between three forms: the raw memory a frei0r host points at, the
 * typed HostValue, and the option text of the command line. ReadHostValue and WriteHostValue cross
 * the host boundary, DefaultHostValue turns a control's registered default into the host's terms,
 * and OptionOf scales a host value to pixels, slider units or channels. The last two must stay
 * inverses, or a control nobody set would render away from its default.
 */
#include "host_params.h"

#include <cmath>

#include "command_error.h"
#include "fixed_point.h"
#include "option_name.h"
#include "option_text.h"
#include "quoted_text.h"

namespace cli::frei0r {
namespace {

// The slider's range a host's 0 to 1 covers.
struct SliderSpan {
  double low, high;
};
SliderSpan SpanOf(const Control& control) {
  return {FromFixed(control.record.u.fd.slider_min), FromFixed(control.record.u.fd.slider_max)};
}

}  // namespace

HostValue ReadHostValue(int type, const void* param) {
  HostValue value;
  switch (type) {
    case F0R_PARAM_BOOL:
    case F0R_PARAM_DOUBLE:
      value.number = *static_cast<const double*>(param);
      break;
    case F0R_PARAM_COLOR:
      value.color = *static_cast<const f0r_param_color_t*>(param);
      break;
    // The host passes the address of its char pointer, hence the extra dereference. The text is
    // copied, so the host's buffer need not outlive the call, and null is caught because
    // std::string cannot be built from it.
    case F0R_PARAM_STRING: {
      const char* text = *static_cast<const f0r_param_string*>(param);
      value.text = text ? text : "";
      break;
    }
  }
  return value;
}

void WriteHostValue(int type, const HostValue& value, void* param) {
  switch (type) {
    case F0R_PARAM_BOOL:
    case F0R_PARAM_DOUBLE:
      *static_cast<double*>(param) = value.number;
      break;
    case F0R_PARAM_COLOR:
      *static_cast<f0r_param_color_t*>(param) = value.color;
      break;
    case F0R_PARAM_STRING:
      *static_cast<const char**>(param) = value.text.c_str();
      break;
  }
}

std::string ValueText(int type, const HostValue& value) {
  switch (type) {
    case F0R_PARAM_BOOL:
    case F0R_PARAM_DOUBLE:
      return ExactText(value.number);
    case F0R_PARAM_COLOR:
      return ExactText(value.color.r) + "," + ExactText(value.color.g) + "," +
             ExactText(value.color.b);
    default:
      return Quoted(value.text);
  }
}

HostValue DefaultHostValue(const HostParam& param, const Control& control) {
  const PF_ParamDef& record = control.record;
  HostValue value;
  switch (control.kind) {
    case ControlKind::kPoint:
      // A point's default is a percentage of the layer.
      value.number =
          FromFixed(param.axis == Axis::kY ? record.u.td.y_dephault : record.u.td.x_dephault) /
          100.0;
      break;
    // Inverse of the slider case in OptionOf: on a slider from 0 to 200, a default of 50 becomes
    // (50 - 0) / 200 = 0.25.
    case ControlKind::kSlider: {
      const SliderSpan span = SpanOf(control);
      value.number = (FromFixed(record.u.fd.dephault) - span.low) / (span.high - span.low);
      break;
    }
    // Popup defaults count from 1, choices from 0. A default of 0 wraps to the largest
    // std::size_t, so the one bound check covers both ends and leaves the text empty.
    case ControlKind::kPopup: {
      const auto choice = static_cast<std::size_t>(record.u.pd.dephault - 1);
      if (choice < control.choices.size()) value.text = OptionNameOf(control.choices[choice]);
      break;
    }
    case ControlKind::kCheckbox:
      value.number = record.u.bd.dephault ? 1.0 : 0.0;
      break;
    case ControlKind::kColor: {
      const PF_Pixel& c = record.u.cd.dephault;
      value.color = {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f};
      break;
    }
  }
  return value;
}

std::optional<GivenOption> OptionOf(const Control& control, const HostValue& value, unsigned width,
                                    unsigned height) {
  switch (control.kind) {
    // Reads position, not number: the caller must have joined the X and Y parameters first. In a
    // 1920x1080 frame, 0.5 and 0.25 give 960 and 270.
    case ControlKind::kPoint:
      return GivenOption{control.option, ExactText(value.position.x * width) + "," +
                                             ExactText(value.position.y * height)};
    case ControlKind::kSlider: {
      const SliderSpan span = SpanOf(control);
      return GivenOption{control.option,
                         ExactText(span.low + value.number * (span.high - span.low))};
    }
    case ControlKind::kPopup:
      return GivenOption{control.option, value.text};
    case ControlKind::kCheckbox:
      // frei0r reads [0.5, 1] as true.
      if (!(value.number >= 0.5)) return std::nullopt;
      return GivenOption{control.option, ""};
    case ControlKind::kColor:
      return GivenOption{control.option, ChannelText(control, value.color.r) + "," +
                                             ChannelText(control, value.color.g) + "," +
                                             ChannelText(control, value.color.b)};
  }
  return std::nullopt;
}

}  // namespace cli::frei0r
