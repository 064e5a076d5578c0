/*
 * Runs the preview command from its arguments to the end of serving. The module is loaded first,
 * because the controls it registers decide which options the command line may have; then the setup
 * is parsed, the thread count checked and the server started. The session and the setup are
 * declared before the server, which refers to both, so they are destroyed after it.
 */
#include "preview_command.h"

#include <cstdio>

#include "arguments.h"
#include "command_basics.h"
#include "command_error.h"
#include "effect_session.h"
#include "help_text.h"
#include "preview_request.h"
#include "preview_server.h"
#include "thread_check.h"

namespace cli {

int Preview(const std::vector<std::string>& args) {
  // Help is answered before anything is parsed, so it needs no INPUT.
  if (WantsHelp(args)) return Print(HelpWithControls(args, PreviewHelp));
  EffectSession session(ModulePath(args));
  const PreviewSetup setup = ParsePreviewCommandLine(args, session.controls());
  // This request is built only to read the thread count from the parsed settings, before the
  // server starts threads of its own.
  CheckThreadsStart(PreviewRequest(setup, session.controls(), setup.initial).Settings().threads);
  PreviewServer server(session, setup);
  // The address on a line of its own, for people and scripts that open it.
  std::printf("Preview of %s at %s\nSave writes %s; Ctrl-C stops.\n", setup.input.c_str(),
              server.Address().c_str(), SaveTarget(setup).c_str());
  // Output to a pipe or a file is held in a buffer, and Wait blocks; without the flush a script
  // would not see the address while the preview runs.
  std::fflush(stdout);
  server.Wait();
  return 0;
}

std::string PreviewHelp(std::span<const Control> controls, const std::string& moduleProblem) {
  std::string text = R"(Usage: solvane preview INPUT [--port N] [--output PATH] [options]

Serves a page on this machine (127.0.0.1 only) that shows INPUT rendered
through the effect: click or drag on the image to set the Center, move the
controls, and the render follows (at draft quality and reduced resolution
while the pointer moves). The page shows the 'solvane render' command line
that makes the same image; its Save button writes that render, at full
resolution, to the output file, which is the only file the preview writes.

Options:
  --port N                    the port to serve on (default: any free port;
                              the address is printed)
  --output PATH               where Save writes (default: INPUT's name with
                              -rays before the extension, beside it)

Effect controls (the page's first values; one value each, no keyframes):
)";
  // The list of controls depends on the module, so it is put between two fixed texts;
  // moduleProblem is handed on for that part alone.
  text += ControlOptionsHelp(controls, moduleProblem);
  text += R"(
Render options as for 'solvane render' (see its --help) but those of
sequences: --resolution and --quality are the page's first values; --depth,
--pixel-aspect, --extent, --max-size, --classic, --threads, --progress and
--module hold for every render.

Example:
  solvane preview lights.png --ray-length 80
  solvane preview plate.exr --output plate-rays.exr --port 8080
)";
  return text;
}

}  // namespace cli
