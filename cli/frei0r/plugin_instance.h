// One instance of the frei0r filter: a session of its own with the module
// (our host, its global and parameter set-up), the parameters' values as the
// host last set them, and a frame of the instance's size rendered per update.
// Every member is safe to call from any thread, one call at a time per
// instance or several at once.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "effect_session.h"
#include "effect_settings.h"
#include "frame_renderer.h"
#include "host_params.h"

namespace cli::frei0r {

class PluginInstance {
 public:
  // Command errors: the module cannot be loaded or set up, lacks a control
  // the parameters name, or the frame size is none a layer may have.
  PluginInstance(const std::string& modulePath, unsigned width, unsigned height);

  // A value the module refuses, or an unknown name, keeps the previous value
  // and is said on standard error, naming the parameter, once however many
  // instances refuse it (SayOnceToHost).
  void Set(int index, const void* param);
  void Get(int index, void* param);
  // One Smart Render of `in` at 8 bits, composited, into `out`; the host's
  // time in seconds becomes the module's time in milliseconds. A render that
  // fails leaves the frame as it came, and says why once (SayOnceToHost).
  void Update(double time, const std::uint32_t* in, std::uint32_t* out);

 private:
  EffectSettings ValuesOf(const std::array<HostValue, kHostParamCount>& values) const;
  void Refuse(int index, const HostValue& value, const std::string& why);

  std::mutex mutex_;  // guards everything below
  unsigned width_, height_;
  EffectSession session_;
  std::array<const Control*, kControlParamCount> controls_{};
  std::array<HostValue, kHostParamCount> values_;
  std::optional<EffectSettings> effectValues_;
  RenderSettings settings_;
  Layer layer_;
};

}  // namespace cli::frei0r
