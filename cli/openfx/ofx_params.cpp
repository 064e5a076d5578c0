/*
 * Turns the module's controls into host parameters and, at a given time, turns the host's values
 * back into option text. DefineParams and OptionsAt walk the controls and derive each name with
 * ParamNameOf, which is what lets the second find the parameters the first defined. Composite and
 * Threshold are not module controls: they are defined last and read by CompositeAt and
 * ThresholdAt. Refusals by the host throw std::runtime_error, while values outside a choice list
 * or the threshold range throw UsageError.
 */
#include "ofx_params.h"

#include <cctype>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "command_error.h"
#include "fixed_point.h"
#include "ofx_suites.h"
#include "option_name.h"
#include "option_text.h"
#include "threshold.h"

namespace cli::openfx {
namespace {

// Returns the host's own property set for the new parameter, to which the callers add its range,
// choices and default.
OfxPropertySetHandle Define(OfxParamSetHandle params, const char* type, const std::string& name,
                            const std::string& label) {
  OfxPropertySetHandle props = nullptr;
  const OfxStatus status = TheSuites().param->paramDefine(params, type, name.c_str(), &props);
  if (status != kOfxStatOK || !props) {
    throw std::runtime_error("the host refused parameter " + name + " (status " +
                             std::to_string(status) + ")");
  }
  const Properties p(props);
  p.Set(kOfxPropLabel, label);
  p.Set(kOfxParamPropScriptName, name);
  return props;
}

void DefinePoint(OfxParamSetHandle params, const Control& control) {
  const Properties p(Define(params, kOfxParamTypeDouble2D, ParamNameOf(control), control.label));
  p.Set(kOfxParamPropDoubleType, kOfxParamDoubleTypeXYAbsolute);
  // The module's default is a share of the layer, from its top: the host's
  // normalised default, from the bottom.
  p.Set(kOfxParamPropDefaultCoordinateSystem, kOfxParamCoordinatesNormalised);
  p.Set(kOfxParamPropDefault, FromFixed(control.record.u.td.x_dephault) / 100.0, 0);
  // The module counts from the top and the host from the bottom: 25 percent down becomes 0.75.
  p.Set(kOfxParamPropDefault, 1.0 - FromFixed(control.record.u.td.y_dephault) / 100.0, 1);
}

void DefineSlider(OfxParamSetHandle params, const Control& control) {
  const auto& slider = control.record.u.fd;
  const Properties p(Define(params, kOfxParamTypeDouble, ParamNameOf(control), control.label));
  // The hard range first: setting it resets the display range.
  p.Set(kOfxParamPropMin, FromFixed(slider.valid_min));
  p.Set(kOfxParamPropMax, FromFixed(slider.valid_max));
  p.Set(kOfxParamPropDisplayMin, FromFixed(slider.slider_min));
  p.Set(kOfxParamPropDisplayMax, FromFixed(slider.slider_max));
  p.Set(kOfxParamPropDefault, FromFixed(slider.dephault));
  p.Set(kOfxParamPropDigits, static_cast<int>(slider.precision));
}

void DefinePopup(OfxParamSetHandle params, const Control& control) {
  const Properties p(Define(params, kOfxParamTypeChoice, ParamNameOf(control), control.label));
  for (std::size_t i = 0; i < control.choices.size(); ++i) {
    p.Set(kOfxParamPropChoiceOption, control.choices[i], static_cast<int>(i));
  }
  // The module counts choices from 1 and the host from 0, so a registered 1 becomes option 0.
  p.Set(kOfxParamPropDefault, static_cast<int>(control.record.u.pd.dephault) - 1);
  p.Set(kOfxParamPropAnimates, 1);
}

void DefineCheckbox(OfxParamSetHandle params, const Control& control) {
  const Properties p(Define(params, kOfxParamTypeBoolean, ParamNameOf(control), control.label));
  p.Set(kOfxParamPropDefault, control.record.u.bd.dephault ? 1 : 0);
}

void DefineColor(OfxParamSetHandle params, const Control& control) {
  const Properties p(Define(params, kOfxParamTypeRGB, ParamNameOf(control), control.label));
  const PF_Pixel& c = control.record.u.cd.dephault;
  // Bytes to the host's 0 to 1: 255 gives 1.0 and 51 gives 0.2.
  p.Set(kOfxParamPropDefault, c.red / 255.0, 0);
  p.Set(kOfxParamPropDefault, c.green / 255.0, 1);
  p.Set(kOfxParamPropDefault, c.blue / 255.0, 2);
}

void DefineComposite(OfxParamSetHandle params) {
  const Properties p(Define(params, kOfxParamTypeChoice, kCompositeParam, "Composite"));
  // Options go in the order of kCompositeModes, because CompositeAt uses the host's choice as an
  // index into the same table.
  for (std::size_t i = 0; i < std::size(kCompositeModes); ++i) {
    p.Set(kOfxParamPropChoiceOption, std::string(kCompositeModes[i].name), static_cast<int>(i));
  }
  p.Set(kOfxParamPropHint,
        "The rays onto the picture they came from; replace gives the rays alone");
  p.Set(kOfxParamPropDefault, 0);
}

void DefineThreshold(OfxParamSetHandle params) {
  const Properties p(Define(params, kOfxParamTypeDouble, kThresholdParam, "Threshold"));
  p.Set(kOfxParamPropMin, kLowestThreshold);
  p.Set(kOfxParamPropMax, kHighestThreshold);
  p.Set(kOfxParamPropDisplayMin, kLowestThreshold);
  p.Set(kOfxParamPropDisplayMax, kHighestThreshold);
  p.Set(kOfxParamPropDefault, kLowestThreshold);
  p.Set(kOfxParamPropDigits, 3);
  p.Set(kOfxParamPropHint,
        "Only what is brighter than this sends rays (luminance, 0 to 1); 0 lets everything");
}

OfxParamHandle Handle(OfxParamSetHandle params, const std::string& name) {
  OfxParamHandle param = nullptr;
  if (TheSuites().param->paramGetHandle(params, name.c_str(), &param, nullptr) != kOfxStatOK) {
    throw std::runtime_error("the host has no parameter " + name);
  }
  return param;
}

// The value of a parameter at `time`: the host writes `Count` values of
// `Value` (the types its varargs take for the parameter's kind).
template <typename Value, int Count>
std::array<Value, Count> ValuesAt(OfxParamSetHandle params, const std::string& name, OfxTime time) {
  std::array<Value, Count> values{};
  const OfxParamHandle param = Handle(params, name);
  OfxStatus status = kOfxStatFailed;
  // The host function takes C varargs, so the compiler cannot check the pointers: Value and Count
  // have to fit the kind defined, double for sliders, points and colours, int for popups and
  // checkboxes.
  if constexpr (Count == 1) {
    status = TheSuites().param->paramGetValueAtTime(param, time, &values[0]);
  } else if constexpr (Count == 2) {
    status = TheSuites().param->paramGetValueAtTime(param, time, &values[0], &values[1]);
  } else {
    status =
        TheSuites().param->paramGetValueAtTime(param, time, &values[0], &values[1], &values[2]);
  }
  if (status != kOfxStatOK) throw std::runtime_error("the host gave no value of " + name);
  return values;
}

// The Center in full-resolution layer pixels, down from the layer's top. A
// host that leaves a normalised default unconverted (MLT) hands over the
// default itself, (0.5, 0.5): taken as the share of the layer it stands for.
std::string PointOption(const Control& control, std::array<double, 2> canonical,
                        const LayerPlacement& layer) {
  const double defaultX = FromFixed(control.record.u.td.x_dephault) / 100.0;
  const double defaultY = 1.0 - FromFixed(control.record.u.td.y_dephault) / 100.0;
  // The comparison is exact: an unconverted default comes back as the very numbers DefinePoint
  // set, and any other point is taken as canonical.
  if (canonical[0] == defaultX && canonical[1] == defaultY) {
    // On a 1920 by 1080 layer with its bottom left at the origin, (0.5, 0.5) becomes (960, 540).
    canonical = {layer.canonicalLeft + defaultX * layer.canonicalWidth,
                 layer.canonicalTop - layer.canonicalHeight + defaultY * layer.canonicalHeight};
  }
  // Only x is divided by the pixel aspect, as canonical pixels are square and the layer's may not
  // be. With the left at 0, the top at 1080 and an aspect of 2, canonical (960, 270) gives x 480
  // and y 810.
  return ExactText((canonical[0] - layer.canonicalLeft) / layer.pixelAspect) + "," +
         ExactText(layer.canonicalTop - canonical[1]);
}

}  // namespace

// Saved projects find parameters by this name, so a change to the rule would lose their values.
// Capitals inside a word are kept: "RGB Gain" becomes rGBGain, and "X-axis tilt" becomes
// xAxisTilt.
std::string ParamNameOf(const Control& control) {
  std::string name;
  bool upper = false;
  for (const char c : control.label) {
    // The cast is needed because the character functions are undefined for a negative char.
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      // Separators before the first letter do not raise it, and several in a row act as one.
      upper = !name.empty();
      continue;
    }
    const auto letter = static_cast<unsigned char>(c);
    name += static_cast<char>(upper ? std::toupper(letter)
                                    : (name.empty() ? std::tolower(letter) : letter));
    upper = false;
  }
  return name;
}

void DefineParams(OfxParamSetHandle params, std::span<const Control> controls) {
  for (const Control& control : controls) {
    // A new ControlKind needs a case both here and in OptionsAt; otherwise its parameter is not
    // defined or its value is not passed on.
    switch (control.kind) {
      case ControlKind::kPoint:
        DefinePoint(params, control);
        break;
      case ControlKind::kSlider:
        DefineSlider(params, control);
        break;
      case ControlKind::kPopup:
        DefinePopup(params, control);
        break;
      case ControlKind::kCheckbox:
        DefineCheckbox(params, control);
        break;
      case ControlKind::kColor:
        DefineColor(params, control);
        break;
    }
  }
  DefineComposite(params);
  DefineThreshold(params);
}

// Options come out in the order of the controls. Of the values, only a popup's index is checked
// here; numbers are passed on as text without a look at their range.
ParsedArguments OptionsAt(OfxParamSetHandle params, std::span<const Control> controls, OfxTime time,
                          const LayerPlacement& layer) {
  ParsedArguments args;
  for (const Control& control : controls) {
    const std::string name = ParamNameOf(control);
    switch (control.kind) {
      case ControlKind::kPoint:
        args.options.push_back(
            {control.option, PointOption(control, ValuesAt<double, 2>(params, name, time), layer)});
        break;
      case ControlKind::kSlider:
        args.options.push_back(
            {control.option, ExactText(ValuesAt<double, 1>(params, name, time)[0])});
        break;
      case ControlKind::kPopup: {
        // A negative choice turns into a huge std::size_t, so the one comparison below catches
        // both ends.
        const auto choice = static_cast<std::size_t>(ValuesAt<int, 1>(params, name, time)[0]);
        if (choice >= control.choices.size()) {
          throw UsageError(control.label + ": the host chose no option of " + control.label);
        }
        args.options.push_back({control.option, OptionNameOf(control.choices[choice])});
        break;
      }
      case ControlKind::kCheckbox:
        // An unticked box adds no option at all, rather than one with an off value.
        if (ValuesAt<int, 1>(params, name, time)[0] != 0)
          args.options.push_back({control.option, ""});
        break;
      case ControlKind::kColor: {
        const std::array<double, 3> rgb = ValuesAt<double, 3>(params, name, time);
        args.options.push_back({control.option, ChannelText(control, rgb[0]) + "," +
                                                    ChannelText(control, rgb[1]) + "," +
                                                    ChannelText(control, rgb[2])});
        break;
      }
    }
  }
  return args;
}

CompositeMode CompositeAt(OfxParamSetHandle params, OfxTime time) {
  // Unsigned as for the popups: a negative choice fails the size test too.
  const auto choice = static_cast<std::size_t>(ValuesAt<int, 1>(params, kCompositeParam, time)[0]);
  if (choice >= std::size(kCompositeModes)) throw UsageError("Composite: the host chose no mode");
  return kCompositeModes[choice].mode;
}

double ThresholdAt(OfxParamSetHandle params, OfxTime time) {
  const double threshold = ValuesAt<double, 1>(params, kThresholdParam, time)[0];
  // Negated so that a NaN, which fails both comparisons, is refused as well.
  if (!(threshold >= kLowestThreshold && threshold <= kHighestThreshold)) {
    throw UsageError("Threshold: " + ExactText(threshold) + " is outside 0 to 1");
  }
  return threshold;
}

}  // namespace cli::openfx
