// The frei0r entry points: each a guard around the instance, since nothing
// may unwind into a host written in C. Every instance holds its session;
// the plug-in's own state is only what it has said (plugin_messages.h): a
// host may retry what failed (MLT constructs again for every frame after a
// failed set-up), and the same failure is said once.
// The header declares C functions without saying so.
extern "C" {
#include <frei0r.h>
}

#include <exception>
#include <string>
#include <string_view>

#include "effect_session.h"
#include "host_params.h"
#include "module_location.h"
#include "plugin_instance.h"
#include "plugin_messages.h"

namespace {

using cli::frei0r::kHostParamCount;
using cli::frei0r::kHostParams;
using cli::frei0r::PluginInstance;
using cli::frei0r::SayOnceToHost;

// Beside the plug-in in the build tree, else where the install puts it.
constexpr std::string_view kModuleFromPlugin[] = {".", SOLVANE_MODULE_FROM_PLUGIN};

// Runs `work`; an exception is said and gives `failed`.
template <typename Work, typename Result>
Result Guarded(Work work, Result failed) {
  try {
    return work();
  } catch (const std::exception& error) {
    SayOnceToHost(error.what());
  } catch (...) {
    SayOnceToHost("an unknown failure");
  }
  return failed;
}

// `work` on the instance, guarded; nothing for no instance.
template <typename Work>
void OnInstance(f0r_instance_t instance, Work work) {
  if (!instance) return;
  Guarded(
      [&] {
        work(*static_cast<PluginInstance*>(instance));
        return 0;
      },
      0);
}

}  // namespace

extern "C" {

// The module found and set up once, so that a host learns at once when it
// cannot be: a host that checks the answer reports the failure.
int f0r_init() {
  return Guarded(
      [] {
        cli::EffectSession session(cli::FindModule(kModuleFromPlugin));
        return 1;
      },
      0);
}

void f0r_deinit() { cli::frei0r::ForgetWhatWasSaid(); }

void f0r_get_plugin_info(f0r_plugin_info_t* info) {
  if (!info) return;
  info->name = "solvane";
  info->author = "The Solvane developers";
  info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
  info->color_model = F0R_COLOR_MODEL_RGBA8888;
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  info->major_version = SOLVANE_VERSION_MAJOR;
  info->minor_version = SOLVANE_VERSION_MINOR;
  info->num_params = kHostParamCount;
  info->explanation = "Volumetric light rays cast from the frame's own content";
}

void f0r_get_param_info(f0r_param_info_t* info, int param_index) {
  if (!info || param_index < 0 || param_index >= kHostParamCount) return;
  info->name = kHostParams[param_index].name;
  info->type = kHostParams[param_index].type;
  info->explanation = kHostParams[param_index].explanation;
}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
  return Guarded(
      [&]() -> f0r_instance_t {
        return new PluginInstance(cli::FindModule(kModuleFromPlugin), width, height);
      },
      f0r_instance_t{nullptr});
}

void f0r_destruct(f0r_instance_t instance) {
  OnInstance(instance, [](PluginInstance& plugin) { delete &plugin; });
}

void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
  OnInstance(instance, [&](PluginInstance& plugin) { plugin.Set(param_index, param); });
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
  OnInstance(instance, [&](PluginInstance& plugin) { plugin.Get(param_index, param); });
}

void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe, uint32_t* outframe) {
  OnInstance(instance, [&](PluginInstance& plugin) { plugin.Update(time, inframe, outframe); });
}

}  // extern "C"
