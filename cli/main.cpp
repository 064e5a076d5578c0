// solvane: renders image files and sequences with the effect module, loaded
// and driven by our host.
#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "command_error.h"
#include "effect_session.h"
#include "effect_settings.h"
#include "frame_sequence.h"
#include "help_text.h"
#include "params_listing.h"
#include "preview_command.h"
#include "quiet_stderr.h"
#include "render_loop.h"
#include "render_options.h"
#include "replace_file.h"

namespace cli {
namespace {

using Args = std::vector<std::string>;

bool WantsHelp(const Args& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

std::string ModulePath(const Args& args) {
  return PeekOption(args, "module").value_or(DefaultModulePath());
}

int Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return 0;
}

int Render(const Args& args) {
  if (WantsHelp(args)) {
    try {
      EffectSession session(ModulePath(args));
      return Print(RenderHelp(session.controls(), ""));
    } catch (const CommandError& error) {
      return Print(RenderHelp({}, error.what()));
    }
  }
  EffectSession session(ModulePath(args));
  const ParsedArguments parsed = ParseArguments(args, RenderOptionTable(session.controls()));
  if (parsed.positionals.size() != 2) {
    throw UsageError("render needs INPUT and OUTPUT (see 'solvane render --help')");
  }
  const RenderSettings settings = ParseRenderSettings(parsed);
  const EffectSettings values(session.controls(), parsed);
  const std::vector<FrameJob> jobs =
      PlanFrames(parsed.positionals[0], parsed.positionals[1], ParseFrames(parsed));
  RenderFrames(session, values, settings, jobs);
  return 0;
}

// `params` and `about` take the module and nothing else.
void CheckModuleOnly(const Args& args, const char* command) {
  const OptionDefinition known[] = {{"module", true, false}, {"help", false, false}};
  if (!ParseArguments(args, known).positionals.empty()) {
    throw UsageError(std::string(command) + " takes no arguments (see 'solvane " + command +
                     " --help')");
  }
}

int Params(const Args& args) {
  if (WantsHelp(args)) return Print(ParamsHelp());
  CheckModuleOnly(args, "params");
  const std::string module = ModulePath(args);
  EffectSession session(module);
  return Print(ListParams(session, module));
}

int About(const Args& args) {
  if (WantsHelp(args)) return Print(AboutHelp());
  CheckModuleOnly(args, "about");
  EffectSession session(ModulePath(args));
  // The module separates lines with a carriage return alone, as hosts show them.
  std::string text = session.About();
  std::replace(text.begin(), text.end(), '\r', '\n');
  return Print(text + "\n");
}

int Run(const Args& args) {
  if (args.empty()) {
    std::fputs(MainHelp().c_str(), stderr);
    return static_cast<int>(ExitStatus::kUsageError);
  }
  const std::string& command = args.front();
  const Args rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") return Print(MainHelp());
  if (command == "render") return Render(rest);
  if (command == "params") return Params(rest);
  if (command == "about") return About(rest);
  if (command == "preview") return Preview(rest);
  throw UsageError("unknown command '" + command +
                   "' (render, preview, params or about; see 'solvane --help')");
}

}  // namespace
}  // namespace cli

int main(int argc, char** argv) {
  cli::InstallInterruptCleanup();
  try {
    return cli::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const cli::CommandError& error) {
    cli::WriteStderr(std::string("solvane: ") + error.what() + "\n");
    return static_cast<int>(error.status());
  } catch (const std::bad_alloc&) {
    cli::WriteStderr(
        "solvane: out of memory: the machine could not give the command what this render "
        "needs\n");
    return static_cast<int>(cli::ExitStatus::kOutOfMemory);
  } catch (const std::exception& error) {
    cli::WriteStderr(std::string("solvane: ") + error.what() + "\n");
    return static_cast<int>(cli::ExitStatus::kFileError);
  }
}
