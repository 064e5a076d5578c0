/*
 * Loads a module, runs its two set-up commands in order and keeps the host, the effect and the
 * controls read from the registered records for later calls. Result codes pass through one check
 * that throws on failure, so a constructed session has completed both set-ups.
 */
#include "effect_session.h"

#include <filesystem>

#include "command_error.h"
#include "host_error_names.h"
#include "quoted_text.h"

namespace cli {

void CheckModuleResult(PF_Err err, const std::string& what) {
  if (err != PF_Err_NONE)
    throw ModuleError("the module failed " + what + ": " + DescribeHostError(err));
}

EffectSession::EffectSession(const std::string& modulePath) {
  std::error_code error;
  // The error_code overload does not throw when the lookup itself fails; such a path counts as not
  // found.
  if (!std::filesystem::exists(modulePath, error)) {
    throw ModuleError("module " + QuotedPath(modulePath) +
                      " not found (give one with --module PATH)");
  }
  sim::Result<std::unique_ptr<sim::Module>> loaded = sim::Module::Load(modulePath);
  if (!loaded) throw ModuleError("cannot load the module " + loaded.Error());
  module_ = std::move(*loaded);
  host_ = std::make_unique<sim::Host>();
  effect_ = std::make_unique<sim::Effect>(*host_, module_->Entry());
  CheckModuleResult(effect_->GlobalSetup(), "its global set-up");
  moduleVersion_ = host_->OutData()->my_version;
  CheckModuleResult(effect_->ParamsSetup(), "its parameter set-up");
  controls_ = ControlsOf(host_->Registered());
}

std::string EffectSession::About() {
  std::string text;
  CheckModuleResult(effect_->About(&text), "the About command");
  return text;
}

void EffectSession::UpdateParamsUI() {
  CheckModuleResult(effect_->UpdateParamsUI(), "the update of its effect controls");
}

bool EffectSession::IsDisabled(PF_ParamIndex index) const {
  // Later updates are further back in the list, so the search runs in reverse and the first match
  // decides, even when it enables a parameter registered as disabled.
  const std::vector<sim::UiUpdate>& updates = host_->UiUpdates();
  for (auto update = updates.rbegin(); update != updates.rend(); ++update) {
    if (update->index == index) return (update->def.ui_flags & PF_PUI_DISABLED) != 0;
  }
  const std::vector<PF_ParamDef>& registered = host_->Registered();
  // Index 1 is the first registered record. Index 0 wraps to a huge position, which the bounds
  // check below turns into false.
  const auto position = static_cast<std::size_t>(index - 1);
  return position < registered.size() && (registered[position].ui_flags & PF_PUI_DISABLED) != 0;
}

}  // namespace cli
