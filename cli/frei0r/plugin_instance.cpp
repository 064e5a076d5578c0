/*
 * Keeps a frei0r host's parameter values in step with the settings the effect renders with. The
 * constructor binds the control parameters to the module's registered controls and starts from
 * their defaults; Set then tries a changed copy of the values through ValuesOf and adopts it only
 * when that succeeds. Update copies the host's frame into the layer, renders it with the last
 * accepted settings and copies the result out. Set, Get and Update share one mutex, so a Set waits
 * for a running render.
 */
#include "plugin_instance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include "command_error.h"
#include "compositing.h"
#include "image_reader.h"
#include "plugin_messages.h"
#include "rgba_frame.h"
#include "threshold.h"

namespace cli::frei0r {
namespace {

// The kind of control a parameter of each frei0r type stands for.
ControlKind KindOf(const HostParam& param) {
  // Both halves of a point are F0R_PARAM_DOUBLE, so the axis has to be tested before the type, or
  // they would be looked up as sliders.
  if (param.axis != Axis::kNone) return ControlKind::kPoint;
  switch (param.type) {
    case F0R_PARAM_DOUBLE:
      return ControlKind::kSlider;
    case F0R_PARAM_STRING:
      return ControlKind::kPopup;
    case F0R_PARAM_BOOL:
      return ControlKind::kCheckbox;
    default:
      return ControlKind::kColor;
  }
}

const Control& ControlNamed(const EffectSession& session, const HostParam& param) {
  for (const Control& control : session.controls()) {
    if (control.label == param.control && control.kind == KindOf(param)) return control;
  }
  throw ModuleError(std::string("the module registers no control '") + param.control +
                    "' of the kind the plug-in hands on");
}

unsigned CheckedWidth(unsigned width, unsigned height) {
  // Widened to 64 bits before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass. This
  // runs in the initializer of width_, which is declared before session_, so a bad size is refused
  // before a session is made.
  if (width == 0 || height == 0 ||
      std::uint64_t{width} * height > static_cast<std::uint64_t>(kMaxImagePixels)) {
    throw UsageError("frames of " + std::to_string(width) + "x" + std::to_string(height) +
                     " pixels are none the plug-in renders (at most 16384x16384)");
  }
  return width;
}

// The host's seconds as whole milliseconds, held within the host's clock; a
// time that is no number is 0.
std::int32_t MillisecondsOf(double seconds) {
  const double milliseconds = std::round(seconds * 1000.0);
  // NaN passes through std::clamp unchanged, and casting it to an integer is undefined, so it is
  // caught first.
  if (std::isnan(milliseconds)) return 0;
  return static_cast<std::int32_t>(
      std::clamp(milliseconds, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

PluginInstance::PluginInstance(const std::string& modulePath, unsigned width, unsigned height)
    : width_(CheckedWidth(width, height)), height_(height), session_(modulePath) {
  for (int i = 0; i < kControlParamCount; ++i) {
    controls_[i] = &ControlNamed(session_, kHostParams[i]);
    values_[i] = DefaultHostValue(kHostParams[i], *controls_[i]);
  }
  values_[kCompositeParam].text = NameOf(settings_.composite);
  values_[kThresholdParam].number = settings_.threshold.At(0);
  // ValuesOf reads controls_, so it can run only once the loop above has filled them.
  effectValues_ = ValuesOf(values_);
  // Module time in milliseconds.
  settings_.timebase = {1, 1000};
  layer_.world = std::make_unique<sim::World>(static_cast<A_long>(width),
                                              static_cast<A_long>(height), sim::Depth::k8);
  layer_.fullWidth = static_cast<A_long>(width);
  layer_.fullHeight = static_cast<A_long>(height);
}

EffectSettings PluginInstance::ValuesOf(
    const std::array<HostValue, kHostParamCount>& values) const {
  ParsedArguments args;
  for (int i = 0; i < kControlParamCount; ++i) {
    HostValue value = values[i];
    switch (kHostParams[i].axis) {
      case Axis::kNone:
        break;
      case Axis::kX:
        value.position = {values[i].number, values[i + 1].number};
        break;
      case Axis::kY:
        continue;  // given with its X
    }
    if (auto option = OptionOf(*controls_[i], value, width_, height_)) {
      args.options.push_back(std::move(*option));
    }
  }
  return EffectSettings(session_.controls(), args);
}

void PluginInstance::Set(int index, const void* param) {
  if (index < 0 || index >= kHostParamCount || !param) return;
  const std::lock_guard lock(mutex_);
  const HostValue value = ReadHostValue(kHostParams[index].type, param);
  try {
    if (index == kCompositeParam) {
      const std::optional<CompositeMode> mode = CompositeModeNamed(value.text);
      if (!mode) throw UsageError("not " + CompositeModeList());
      settings_.composite = *mode;
    } else if (index == kThresholdParam) {
      if (!(value.number >= kLowestThreshold && value.number <= kHighestThreshold)) {
        throw UsageError("outside 0 to 1");
      }
      settings_.threshold = KeyframedNumber(value.number);
    } else {
      // Tried on a copy: when ValuesOf throws, neither effectValues_ nor values_ has changed. The
      // whole set is rebuilt because a point's option needs both its X and its Y.
      std::array<HostValue, kHostParamCount> candidate = values_;
      candidate[index] = value;
      effectValues_ = ValuesOf(candidate);
    }
    values_[index] = value;
  } catch (const CommandError& error) {
    Refuse(index, value, error.what());
  }
}

// Runs with mutex_ already held by Set, so it must not lock it again. values_[index] still holds
// the old value, as Set stores the new one last.
void PluginInstance::Refuse(int index, const HostValue& value, const std::string& why) {
  const HostParam& param = kHostParams[index];
  SayOnceToHost(std::string(param.name) + " " + ValueText(param.type, value) + " refused (" + why +
                "); it keeps " + ValueText(param.type, values_[index]));
}

void PluginInstance::Get(int index, void* param) {
  if (index < 0 || index >= kHostParamCount || !param) return;
  const std::lock_guard lock(mutex_);
  // Passes the member itself, not a copy, because a string handed out still points into it after
  // this returns.
  WriteHostValue(kHostParams[index].type, values_[index], param);
}

void PluginInstance::Update(double time, const std::uint32_t* in, std::uint32_t* out) {
  if (!in || !out) return;
  const std::lock_guard lock(mutex_);
  try {
    CopyIntoWorld(in, *layer_.world);
    const FrameJob job{MillisecondsOf(time), "the frame", ""};
    const RenderedFrame frame = RenderFrame(session_, *effectValues_, settings_, layer_, job);
    // Checked before anything is written to out, which is sized for the instance's frame and may
    // be the same buffer as in, whose pixels a failed render has to leave alone.
    if (frame.world->width() != layer_.world->width() ||
        frame.world->height() != layer_.world->height()) {
      throw std::runtime_error("the render is not of the frame's size");
    }
    CopyFromWorld(*frame.world, out);
  } catch (const std::exception& error) {
    if (in != out) std::copy_n(in, std::size_t{width_} * height_, out);
    SayOnceToHost(std::string(error.what()) + "; the frame passes unchanged");
  }
}

}  // namespace cli::frei0r
