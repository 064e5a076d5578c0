/*
 * Settles what must be known before the command line can be parsed, since the options allowed
 * depend on the module's controls: the raw arguments are searched for help and for the module
 * path, and the help is built from that module.
 */
#include "command_basics.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "arguments.h"
#include "command_error.h"
#include "effect_session.h"
#include "own_library.h"
#include "standard_error.h"

namespace cli {

bool WantsHelp(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    // Whatever follows `--` is positional, so a file named -h there does not ask for help.
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

std::string DefaultModulePath() { return OwnFile(SOLVANE_MODULE_FILE_NAME); }

std::string ModulePath(std::span<const std::string> args) {
  return PeekOption(args, "module").value_or(DefaultModulePath());
}

int Print(const std::string& text) {
  if (StdoutWasClosed()) throw FileError("cannot write to standard output: it is closed");
  // Cleared so that an older error is not reported as the cause; a failure that sets no number is
  // shown as EIO.
  errno = 0;
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    throw FileError("cannot write to standard output: " +
                    std::error_code(errno != 0 ? errno : EIO, std::generic_category()).message());
  }
  return 0;
}

std::string HelpWithControls(std::span<const std::string> args, ControlHelp help) {
  try {
    EffectSession session(ModulePath(args));
    return help(session.controls(), "");
  } catch (const CommandError& error) {
    return help({}, error.what());
  }
}

}  // namespace cli
