// What `solvane preview` renders: its own command line, and each request of
// its page read as the `solvane render` command line it stands for, so that
// both are checked by the render command's parser, with its messages.
#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "effect_controls.h"
#include "effect_settings.h"
#include "render_loop.h"

namespace cli {

// A request's values by name, in the order given: the controls' option names
// ("center", "ray-length"), "resolution" and "quality". A checkbox is "on"
// or "off"; every other value is written as on the command line.
using PreviewQuery = std::vector<std::pair<std::string, std::string>>;

struct PreviewSetup {
  std::string input, output;  // absolute paths; Save writes the output only
  int port = 0;               // 0: any free port
  // Options handed on to every render (--depth, --classic, --module, ...).
  std::vector<std::string> renderOptions;
  // The page's first values: the controls, resolution and quality given.
  PreviewQuery initial;
};

// The options `solvane preview` takes: those of render but the sequence
// ones (--frames, --fps, --skip-existing), with --port and --output.
std::vector<OptionDefinition> PreviewOptionTable(std::span<const Control> controls);

// Usage errors as the render command gives them; also for keyframes (the
// preview shows one frame), a port outside 0 to 65535 and an output that
// would overwrite the input. The output defaults to INPUT's name with
// "-rays" before its extension, beside it.
PreviewSetup ParsePreviewCommandLine(std::span<const std::string> args,
                                     std::span<const Control> controls);

class PreviewRequest {
 public:
  // Usage errors with the command line's messages, naming the option; also
  // for a name the page may not set.
  PreviewRequest(const PreviewSetup& setup, std::span<const Control> controls,
                 const PreviewQuery& query);

  const RenderSettings& Settings() const { return settings_; }
  const EffectSettings& Values() const { return *values_; }

  // `solvane render` INPUT OUTPUT and options: the full-resolution render
  // this request stands for. A point is named whenever given (the page
  // always sends the Center), other controls when they differ from their
  // defaults, and the `omitted` options (the controls the module shows
  // disabled) never.
  std::vector<std::string> RenderArgs(const std::set<std::string>& omitted) const;

 private:
  const PreviewSetup* setup_;
  std::span<const Control> controls_;
  std::vector<std::pair<std::string, std::string>> options_;  // control option, value text
  std::string quality_;                                       // as given, empty for none
  RenderSettings settings_;
  std::optional<EffectSettings> values_;
};

// The render command's arguments as a POSIX shell line that runs them:
// every argument that is not plain is single-quoted.
std::string ShellCommandLine(const std::string& program, std::span<const std::string> args);

// `PROGRAM render ARGS` as a shell line, PROGRAM from ProgramName.
std::string RenderCommandLine(std::span<const std::string> args);

// How a shell reaches the running command: "solvane" when that name on PATH
// is this program, else its absolute path.
std::string ProgramName();

}  // namespace cli
