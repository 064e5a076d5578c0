// What differs between the kinds of control, written once per kind: how a
// control of the kind is shown in listings and help, how its value is parsed
// from the command line, and how a value goes into the host's record. Every
// listing, help text, parser and applier reads this table.
#pragma once

#include <string>
#include <string_view>

#include "AE_Effect.h"
#include "control.h"

namespace cli {

struct ControlKindTraits {
  ControlKind kind;
  PF_ParamType type;     // the record type it is offered for
  const char* typeName;  // as `solvane params` lists it
  bool isSwitch;         // an option without a value
  bool keyframes;        // may vary over time, unless its record says it cannot
  bool interpolates;     // between keyframes; else the keyframe before holds
  // "X,Y", "V", the choices as "a|b|c", "" for a switch, "R,G,B".
  std::string (*metavar)(const Control& control);
  // The valid values, as `solvane params` lists them.
  std::string (*rangeText)(const Control& control);
  // The option's description in --help.
  std::string (*helpText)(const Control& control);
  // The registered default as the effect controls show it: "100.0", "Fade",
  // "255,230,64", "off", "50%, 50% of the layer".
  std::string (*defaultText)(const Control& control);
  // A usage error naming the option for a malformed or out-of-range value.
  ControlValue (*parse)(const Control& control, std::string_view text);
  // The control's record carrying `value`, positions at 1/`downsample`
  // resolution; a value that does not fit the host's numbers is a usage error.
  PF_ParamDef (*apply)(const Control& control, const ControlValue& value, int downsample);
  // The value in full-resolution layer pixels on a layer of this size, its
  // percentages of the layer resolved; a usage error, in the units given,
  // when it lies beyond the host's positions. nullptr: a value of the kind
  // does not depend on the layer.
  ControlValue (*onLayer)(const Control& control, const ControlValue& value, A_long fullWidth,
                          A_long fullHeight);
  // The value handed on when none is given, for a kind whose registered
  // default a host reads relative to the layer; nullptr: the record's default
  // stands.
  ControlValue (*unsetValue)(const Control& control, A_long fullWidth, A_long fullHeight);
  // Whether a value is the registered default, so that a command line may
  // leave it out; a point's default depends on the layer, so a point given is
  // never taken for it.
  bool (*isDefault)(const Control& control, const ControlValue& value);
  // The kind's ranges, choices and default for the preview page, as JSON
  // fields in command-line units.
  std::string (*pageSettings)(const Control& control, A_long fullWidth, A_long fullHeight);
  // A value as the page's control takes it, as JSON (as pageSettings gives
  // the default): [X,Y], a number, a choice's name, true or false, "#RRGGBB".
  std::string (*pageValue)(const Control& control, const ControlValue& value);
};

const ControlKindTraits& TraitsOf(ControlKind kind);
// nullptr for a record type the command does not offer.
const ControlKindTraits* TraitsOfType(PF_ParamType type);

}  // namespace cli
