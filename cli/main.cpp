// solvane: renders image files and sequences with the effect module, loaded
// and driven by our host.
#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "command_basics.h"
#include "command_error.h"
#include "effect_session.h"
#include "effect_settings.h"
#include "frame_sequence.h"
#include "help_text.h"
#include "params_listing.h"
#include "preview_command.h"
#include "quoted_text.h"
#include "render_loop.h"
#include "render_options.h"
#include "replace_file.h"
#include "standard_error.h"
#include "thread_check.h"
#include "version_text.h"
#include "video/video_layers.h"
#include "video/video_names.h"

namespace cli {
namespace {

using Args = std::vector<std::string>;

// What the command line holds besides the two files render takes.
std::string GivenFiles(const std::vector<std::string>& positionals) {
  if (positionals.empty()) return "none given";
  // One file gives "only A given", three give "3 given: A, B, C", each name as QuotedPath writes
  // it.
  std::string given =
      positionals.size() == 1 ? "only " : std::to_string(positionals.size()) + " given: ";
  for (std::size_t i = 0; i < positionals.size(); ++i) {
    given += (i == 0 ? "" : ", ") + QuotedPath(positionals[i]);
  }
  return positionals.size() == 1 ? given + " given" : given;
}

// Goes from the cheapest check to the costliest step: arguments, settings, the video if there is
// one, the frame plan and the threads are all dealt with before RenderFrames starts, so an error
// thrown by any of them comes before the first frame.
int Render(const Args& args) {
  if (WantsHelp(args)) return Print(HelpWithControls(args, RenderHelp));
  // The module is loaded before the arguments are parsed, because the table of options render
  // accepts is built from the module's own controls.
  EffectSession session(ModulePath(args));
  const ParsedArguments parsed = ParseArguments(args, RenderOptionTable(session.controls()));
  if (parsed.positionals.size() != 2) {
    throw UsageError("render needs INPUT and OUTPUT, " + GivenFiles(parsed.positionals) +
                     " (see 'solvane render --help')");
  }
  const RenderSettings settings = ParseRenderSettings(parsed);
  const EffectSettings values(session.controls(), parsed);
  const std::string& input = parsed.positionals[0];
  // A video is opened first: its frames are the plan's.
  std::optional<VideoLayers> video;
  if (IsVideoName(input)) video.emplace(input, settings.stream);
  // Only a video passes a frame count; for other inputs the plan gets nullopt and has the two
  // paths and the requested frames to go by.
  const FramePlan plan(input, parsed.positionals[1], ParseFrames(parsed),
                       video ? std::optional(video->Format().frameCount) : std::nullopt);
  CheckThreadsStart(session.host(), settings.threads);
  // The pointer is null for an input that is not a video. Otherwise it points into this function's
  // own object, which lives until RenderFrames has returned.
  RenderFrames(session, values, settings, plan, video ? &*video : nullptr);
  return 0;
}

// `params` and `about` take the module and nothing else.
void CheckModuleOnly(const Args& args, const char* command) {
  // Callers run this before opening a session, so a stray argument is reported as a usage error
  // even when the module could not be loaded either.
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
  // On a terminal a lone carriage return goes back to the start of the line, and each line would
  // overwrite the one before: "A\rB" has to become "A\nB".
  std::replace(text.begin(), text.end(), '\r', '\n');
  return Print(text + "\n" + VersionLine(session.ModuleVersion()) + "\n");
}

// The versions are printed even when the module cannot be loaded, which is
// then reported as the module error it is.
int Version(const Args& args) {
  if (WantsHelp(args)) return Print(MainHelp());
  CheckModuleOnly(args, "--version");
  const std::string module = ModulePath(args);
  try {
    const EffectSession session(module);
    return Print(VersionText(session.ModuleVersion(), module, ""));
  } catch (const CommandError& error) {
    // Errors with another status go straight on to main, with no versions printed.
    if (error.status() != ExitStatus::kModuleError) throw;
    // No session exists here to ask for a version, so 0 stands in its place and the error's text
    // goes along with it.
    Print(VersionText(0, module, error.what()));
    // Rethrows the same exception, so main still writes the message to standard error and exits
    // with the module error's status, whatever Print returned.
    throw;
  }
}

int Run(const Args& args) {
  // Also guards the lines below: front() and begin() + 1 need at least one argument. Help nobody
  // asked for goes to standard error with a failing status, unlike the help command.
  if (args.empty()) {
    WriteStderr(MainHelp());
    return static_cast<int>(ExitStatus::kUsageError);
  }
  // The command has to come first: in "--module M render", "--module" is taken for the command and
  // refused as unknown. The handlers get only what follows it.
  const std::string& command = args.front();
  const Args rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") return Print(MainHelp());
  if (command == "render") return Render(rest);
  if (command == "params") return Params(rest);
  if (command == "about") return About(rest);
  if (command == "--version") return Version(rest);
  if (command == "preview") return Preview(rest);
  throw UsageError("unknown command " + Quoted(command) +
                   " (render, preview, params or about; see 'solvane --help')");
}

}  // namespace
}  // namespace cli

int main(int argc, char** argv) {
  // The order matters: a thread started before the signals are blocked would not inherit the
  // block, and a signal delivered to it could end the process with temporary files left behind.
  cli::TakeStandardStreams();
  cli::InstallInterruptCleanup();
  try {
    return cli::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const cli::CommandError& error) {
    // The stack is already unwound here, so a session or video opened by the command is destroyed
    // before the message is written.
    cli::WriteStderr(std::string("solvane: ") + error.what() + "\n");
    return static_cast<int>(error.status());
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, from which bad_alloc derives; in the other order, running
    // out of memory would exit with the file error's status.
    cli::WriteStderr(std::string("solvane: ") + cli::OutOfMemoryError().what() + "\n");
    return static_cast<int>(cli::ExitStatus::kOutOfMemory);
  } catch (const std::exception& error) {
    cli::WriteStderr(std::string("solvane: ") + error.what() + "\n");
    return static_cast<int>(cli::ExitStatus::kFileError);
  }
}
