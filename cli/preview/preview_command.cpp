/*
 * Opens the effect session, turns the arguments into a setup, starts the server on both and waits
 * on it. The order matters: the session comes first because its controls decide which options the
 * line may hold, and the thread check comes before the server exists. The help text is put
 * together here too, from fixed text around the list of the module's controls.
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
  // Answered before the line is parsed, so help needs no INPUT and no valid options.
  if (WantsHelp(args)) return Print(HelpWithControls(args, PreviewHelp));
  EffectSession session(ModulePath(args));
  const PreviewSetup setup = ParsePreviewCommandLine(args, session.controls());
  // The thread count is known only from parsed render settings, so a request is built from the
  // initial values just to read it.
  CheckThreadsStart(session.host(),
                    PreviewRequest(setup, session.controls(), setup.initial).Settings().threads);
  // Declared last, so it is destroyed first: the renderer keeps references to a session and a
  // setup, which have to outlive it.
  PreviewServer server(session, setup);
  // The address on a line of its own, for people and scripts that open it.
  std::printf("Preview of %s at %s\nSave writes %s; Ctrl-C stops.\n", setup.input.c_str(),
              server.Address().c_str(), SaveTarget(setup).c_str());
  // Into a pipe stdout is fully buffered; without the flush a script would wait for the address as
  // long as Wait() blocks.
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

INPUT may be a frame pattern (shot.####.png) with --frames; with more than
one frame the page has a frame slider, and each frame is rendered with its
own file, time and keyframed values, as 'solvane render' renders it.

Options:
  --port N                    the port to serve on (default: any free port;
                              the address is printed)
  --output PATH               where Save writes (default: INPUT's name with
                              -rays before the extension, beside it; for a
                              pattern before its frame number, as in
                              shot-rays.####.png). Save writes every frame
                              to a pattern or a video (.mp4, .mov, .mkv,
                              .webm), else the frame shown.
  --frames FIRST-LAST         the frames the page shows (a pattern needs
                              them; keyframes on a still: from the first
                              keyframe to the last unless given)
  --fps N or N/D              frame rate: the host's time scale (default 1)

Effect controls (the page's first values; keyframes VALUE@FRAME animate
over the frames until the control is moved on the page, which sets one
value for every frame):
)";
  // Set between the two literals, so the module's controls come right under their heading;
  // moduleProblem is handed on with them.
  text += ControlOptionsHelp(controls, moduleProblem);
  text += R"(
Render options as for 'solvane render' (see its --help) but --skip-existing:
--resolution, --quality, --composite and --threshold (keyframes too) are the
page's first values; --depth, --pixel-aspect, --extent, --max-size, --classic,
--threads, --progress and --module hold for every render.

Example:
  solvane preview lights.png --ray-length 80
  solvane preview plate.exr --output plate-rays.exr --port 8080
  solvane preview shot.####.png --frames 1-48 \
      --ray-length 20@1 --ray-length 80@48
)";
  return text;
}

}  // namespace cli
