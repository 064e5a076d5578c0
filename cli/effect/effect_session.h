// The module loaded and set up in our host, as a host does before it renders:
// loaded with the platform's loader, GLOBAL_SETUP, then PARAMS_SETUP, whose
// registered records become the command's controls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "effect_controls.h"
#include "effect_driver.h"
#include "host.h"

namespace cli {

// Names a failed command in a module error: "the module failed <what>: out
// of memory (error 4)". PF_Err_NONE passes.
void CheckModuleResult(PF_Err err, const std::string& what);

class EffectSession {
 public:
  // Module errors: a missing file, one the loader refuses or without
  // MainEntry, an error code from either set-up command.
  explicit EffectSession(const std::string& modulePath);

  sim::Host& host() { return *host_; }
  sim::Effect& effect() { return *effect_; }
  const std::vector<Control>& controls() const { return controls_; }

  std::string About();
  // The version the module answered its global set-up with (PF_VERSION's
  // packing of major, minor, bug, stage and build).
  A_u_long ModuleVersion() const { return moduleVersion_; }
  void UpdateParamsUI();
  // The parameter's disabled state as the module last set it for the
  // effect controls, or as registered.
  bool IsDisabled(PF_ParamIndex index) const;

 private:
  std::unique_ptr<sim::Module> module_;  // outlives the host that calls into it
  std::unique_ptr<sim::Host> host_;
  std::unique_ptr<sim::Effect> effect_;
  std::vector<Control> controls_;
  A_u_long moduleVersion_ = 0;
};

}  // namespace cli
