// What `solvane preview` renders: its own command line, and each request of
// its page read as the `solvane render` command line it stands for, so that
// both are checked by the render command's parser, with its messages.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "effect_controls.h"
#include "effect_settings.h"
#include "frame_sequence.h"
#include "render_loop.h"

namespace cli {

// A request's values by name, in the order given: the controls' option names
// ("center", "ray-length"), "resolution", "quality", "composite", "threshold"
// and "frame" (the frame shown). A checkbox is "on" or "off"; every other value is
// written as on the command line, keyframes (VALUE@FRAME) one per entry.
using PreviewQuery = std::vector<std::pair<std::string, std::string>>;

struct PreviewSetup {
  // Absolute paths, either may be a frame pattern; Save writes the output only.
  std::string input, output;
  int port = 0;  // 0: any free port
  // The frames the page shows: --frames, else from the first keyframe to the
  // last; empty for a still shown at frame 0.
  std::optional<FrameRange> frames;
  // A video INPUT's frames, all of which the page shows unless --frames
  // picks some.
  std::optional<std::int64_t> videoFrames;
  // Options handed on to every render (--depth, --fps, --module, ...).
  std::vector<std::string> renderOptions;
  // The page's first values: the controls (keyframes too), resolution,
  // quality, composite and threshold (keyframes too) given.
  PreviewQuery initial;
};

// The options `solvane preview` takes: those of render but --skip-existing
// (a Save that skipped existing frames would write nothing new), with --port
// and --output.
std::vector<OptionDefinition> PreviewOptionTable(std::span<const Control> controls);

// Usage errors as the render command gives them; also for a port outside 0
// to 65535, a frame pattern without frames and an output that would
// overwrite the input. The output defaults to INPUT's name with "-rays"
// before its extension, beside it, and for a pattern before its frame number
// (shot.####.png: shot-rays.####.png).
PreviewSetup ParsePreviewCommandLine(std::span<const std::string> args,
                                     std::span<const Control> controls);

// Whether Save writes a sequence: when the output is a frame pattern or a
// video, which takes every frame.
bool SavesSequence(const PreviewSetup& setup);
// What Save writes, for people: "OUTPUT", or "frames 1-48 to OUTPUT".
std::string SaveTarget(const PreviewSetup& setup);

class PreviewRequest {
 public:
  // Usage errors with the command line's messages, naming the option; also
  // for a name the page may not set and a frame outside the setup's frames.
  PreviewRequest(const PreviewSetup& setup, std::span<const Control> controls,
                 const PreviewQuery& query);

  const RenderSettings& Settings() const { return settings_; }
  const EffectSettings& Values() const { return *values_; }
  // The frame shown (the first of the setup's frames unless asked), with its
  // input file and output file.
  FrameJob Job() const;

  // `solvane render` INPUT OUTPUT and options: the full-resolution render
  // Save writes for this request: the sequence with the setup's frames when
  // the output is a pattern, else this frame alone. A point is named
  // whenever given (the page always sends the Center), other controls when
  // keyframed or when they differ from their defaults, and the `omitted`
  // options (the controls the module shows disabled at this frame) never,
  // but in a sequence with keyframes, where another frame may enable them;
  // then the quality unless high, the composite unless replace, the
  // threshold when keyframed or above 0.
  std::vector<std::string> RenderArgs(const std::set<std::string>& omitted) const;

 private:
  const PreviewSetup* setup_;
  std::span<const Control> controls_;
  std::vector<std::pair<std::string, std::string>> options_;  // control option, value text
  std::string quality_;                                       // as given, empty for none
  std::vector<std::string> thresholds_;                       // as given: a value or keyframes
  std::int32_t frame_ = 0;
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
