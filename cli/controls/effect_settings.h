// The values of the effect's controls given on the command line, checked
// against the registered records, and handed to the host frame by frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "AE_Effect.h"
#include "arguments.h"
#include "control.h"
#include "host.h"

namespace cli {

struct ControlKey {
  std::optional<std::int32_t> frame;  // empty: the value holds at every frame
  ControlValue value;
};

struct ControlSetting {
  const Control* control;
  std::vector<ControlKey> keys;  // one constant, or keyframes sorted by frame
};

// The value of a setting at a frame, by the host's keyframe rule over frame
// numbers, in full-resolution units: every key's percentages of the layer
// become pixels first (so that a key beyond the host's positions fails the
// first frame, not the frames near it), and rounding to the host's numbers
// comes once, after the interpolation.
ControlValue ValueAt(const ControlSetting& setting, std::int32_t frame, A_long fullWidth,
                     A_long fullHeight);

// The host's clock: frame n is at time n x timeStep in units of 1/timeScale s.
struct Timebase {
  A_long timeStep = 1;
  A_u_long timeScale = 1;
};
// A usage error for a frame whose time does not fit the host's clock.
A_long TimeOfFrame(std::int32_t frame, const Timebase& timebase);

class EffectSettings {
 public:
  // Throws a usage error naming the option for a malformed value, a value
  // outside the record's valid range, an unknown popup choice, keyframes on a
  // control that cannot vary over time, or a frame keyed twice.
  EffectSettings(std::span<const Control> controls, const ParsedArguments& args);

  // Stores every control's value at `frame` in the host. Between keyframes a
  // point, slider or colour is interpolated linearly in full-resolution
  // units, and a popup keeps the choice of the keyframe before; before the
  // first and after the last the value holds. Percentages of the layer,
  // given or a point's default, are taken as a host reads a point default,
  // of the full-resolution layer's width and height, before interpolating;
  // one that lies beyond the host's positions is a usage error. Positions are then handed on in the
  // grid of the current resolution (divided by `downsample`); positions and slider values are
  // rounded once to the nearest 16.16 value, colour channels to the nearest integer.
  void ApplyFrame(sim::Host& host, std::int32_t frame, A_long fullWidth, A_long fullHeight,
                  int downsample) const;

  const std::vector<ControlSetting>& Given() const { return given_; }

 private:
  std::vector<const Control*> controls_;
  std::vector<ControlSetting> given_;
};

}  // namespace cli
