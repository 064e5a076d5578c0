/*
 * Builds the help texts of the command as strings; nothing is printed here and no state is kept
 * between calls. The main, params and about texts are fixed literals, while the render text sets a
 * list generated from the given controls between two fixed parts. For that list the kind of each
 * control selects a traits entry, which supplies the value placeholder and the description, and
 * HelpEntry lays the two out in columns. DefaultText goes through the same traits, so what differs
 * between kinds of control stays out of this code.
 */
#include "help_text.h"

#include <cstdio>

#include "control_kinds.h"

namespace cli {
namespace {

// An option and its description in two columns, the description wrapped at
// 78 characters and begun on a line of its own after a long option.
std::string HelpEntry(const std::string& flag, const std::string& description) {
  // Lengths are counted in bytes, which equal columns for ASCII text. The fixed option lists in
  // RenderHelp are aligned by hand to the same column 30, so a change here has to be made there
  // too.
  constexpr std::size_t kColumn = 30, kWidth = 78;
  std::string text = flag;
  std::size_t lineLength = flag.size();
  // A flag of 29 characters still leaves one space before the description; one of 30 would touch
  // it, so from there on the description moves to the next line.
  if (flag.size() >= kColumn) {
    text += "\n";
    // Zero makes the first word pad the new line with the full 30 spaces.
    lineLength = 0;
  }
  std::size_t at = 0;
  while (at < description.size()) {
    // Only spaces separate words. A newline inside a description would be counted as an ordinary
    // character and upset the wrapping.
    std::size_t end = description.find(' ', at);
    if (end == std::string::npos) end = description.size();
    const std::string word = description.substr(at, end - at);
    // A length of at most kColumn means that the line holds no description text yet, only the flag
    // or nothing. Such a line is never wrapped, so a word longer than the 48 characters between
    // column 30 and 78 runs past the width whole instead of leaving an empty line before it.
    const bool lineStart = lineLength <= kColumn;
    // The 1 is the space before the word. After 70 characters a word of 7 still fits, ending at
    // exactly 78, while one of 8 would reach 79 and starts a new line.
    if (!lineStart && lineLength + 1 + word.size() > kWidth) {
      text += "\n";
      lineLength = 0;
    }
    // Tested afresh instead of reusing lineStart, because the wrap just above may have set the
    // length back to 0.
    if (lineLength <= kColumn) {
      // The subtraction cannot go below zero, since this branch has lineLength at most kColumn. A
      // flag of 16 characters gets 14 spaces, a wrapped line all 30.
      text += std::string(kColumn - lineLength, ' ');
      lineLength = kColumn;
    } else {
      text += " ";
      ++lineLength;
    }
    text += word;
    lineLength += word.size();
    // Steps over the space. After the last word, end is the size of the description, so this lands
    // one past it and the loop ends.
    at = end + 1;
  }
  return text + "\n";
}

}  // namespace

// The kind alone decides how the value is worded; a new kind needs its defaultText in the traits,
// not a case here.
std::string DefaultText(const Control& control) {
  return TraitsOf(control.kind).defaultText(control);
}

// Entries keep the order of the span, and each ends with a newline, so the result can be joined to
// other text directly. An empty span gives an empty string.
std::string ControlOptionsHelp(std::span<const Control> controls) {
  std::string text;
  for (const Control& control : controls) {
    const ControlKindTraits& traits = TraitsOf(control.kind);
    // The indent and dashes take 4 of the columns, so option, space and placeholder may have 25
    // characters together before the description moves to its own line. With the placeholder N, "
    // --ray-length N" has 16.
    std::string flag = "  --" + control.option;
    // An empty placeholder leaves the flag bare, without a trailing space that would count towards
    // its width.
    if (const std::string metavar = traits.metavar(control); !metavar.empty()) {
      flag += " " + metavar;
    }
    std::string description = traits.helpText(control);
    // The note is for a control that is an exception within its kind; where the kind itself has no
    // keyframes, none is added here. It is appended before the layout so that it wraps with the
    // rest of the description.
    if (traits.keyframes && !control.keyframable) {
      description += "; cannot be keyframed";
    }
    text += HelpEntry(flag, description);
  }
  return text;
}

// The empty span decides, not moduleProblem: a problem passed along with controls is ignored, and
// an empty span with no problem text prints "(not listed: )".
std::string ControlOptionsHelp(std::span<const Control> controls,
                               const std::string& moduleProblem) {
  if (controls.empty()) return "  (not listed: " + moduleProblem + ")\n";
  return ControlOptionsHelp(controls);
}

std::string MainHelp() {
  // The text begins right after the opening parenthesis, so no blank line comes first. In a raw
  // literal the backslashes of the examples are printed as they stand, and a closing parenthesis
  // followed directly by a double quote would end the text.
  return R"(Usage: solvane COMMAND [options]

Renders image files and image sequences with the Solvane effect module, which
our host loads and drives as an effect host does.

Commands:
  render INPUT OUTPUT [options]   render an image or a sequence
  preview INPUT [options]         pick the Center and the controls on a page
                                  of this machine, then save or copy the render
  params                          list the effect's controls and their options
  about                           print the module's About text and versions
  --version                       print the versions of the command, the
                                  module and the image libraries

Every command takes --module PATH (default: the module installed with the
command, in lib/solvane/ beside its bin/) and --help.

Examples:
  solvane render lights.png rays.png --center 320,180 --ray-length 80
  solvane render shot.####.exr rays.####.exr --frames 1-48 \
      --ray-length 20@1 --ray-length 80@48
  solvane params

Exit status: 0 done, 1 a file could not be read or written, 2 the command
line is wrong, 3 the module could not be loaded or reported an error, 4 the
command ran out of memory.
)";
}

std::string RenderHelp(std::span<const Control> controls, const std::string& moduleProblem) {
  std::string text = R"(Usage: solvane render INPUT OUTPUT [options]

Renders INPUT (PNG, TIFF, EXR, JPEG or any format OpenImageIO reads) through
the effect and writes OUTPUT, whose format follows its name: an image, or a
video (.mp4, .mov, .mkv, .webm) that takes every frame rendered. OUTPUT
appears only once complete; INPUT is never overwritten.

Effect controls (from the parameters the module registers; time-varying
values may be repeated as VALUE@FRAME keyframes, interpolated linearly
between keyframes and held before the first and after the last):
)";
  // The literal above ends with a newline and so does either form of this list, so the reason for
  // missing controls takes the place of the entries without other changes.
  text += ControlOptionsHelp(controls, moduleProblem);
  // The newline that opens this literal makes the blank line between the generated controls and
  // the fixed options.
  text += R"(
Render options:
  --depth 8|16|32|half        bits per channel of the render (default: the
                              input file's, 32 for float files); half renders
                              in float and stores 16-bit half floats (EXR)
  --quality high|draft        render quality (default high)
  --resolution full|half|third|quarter
                              render at 1/1 to 1/4 resolution: the layer is
                              the input point-sampled, and OUTPUT has that size
  --pixel-aspect N/D          the layer's pixel aspect ratio, 1/10 to 10
                              (default: the input file's own, else 1/1)
  --extent layer|full         layer: OUTPUT has the layer's size (default);
                              full: everything the effect produces, so rays
                              beyond the layer are kept
  --max-size N                with --extent full, refuse an OUTPUT wider or
                              taller than N pixels (default 8192)
  --composite replace|over|add|screen
                              the rays alone (replace, the default), or over,
                              added to or screened onto the layer they came
                              from, alpha the union of both
  --threshold T               only what is brighter than T, 0 to 1, sends
                              rays (default 0: every pixel); the layer's
                              alpha fades out over the 1/16 of luminance
                              below T for the module, and --composite lays
                              the rays onto the original layer; keyframes
                              T@FRAME as for the controls
  --background R,G,B|#RRGGBB  behind the picture where OUTPUT's format holds
                              no alpha, such as JPEG (default 0,0,0, black)
  --compression N             OUTPUT's compression level where its format has
                              levels: PNG 0 to 9 (default 5; without N a
                              16-bit PNG is deflated by runs, many times
                              faster), TIFF 1 to 9 (default 6) and EXR 0 to
                              9 (default 4), all
                              lossless; JPEG, WebP, HEIF and AVIF quality 1 to
                              100 (default: the format's own); for video,
                              the encoder's quality, lower is better: H.264
                              CRF 0 to 51 (default 23), VP9 CRF 0 to 63
                              (default 32), ProRes qscale 1 to 64 (default:
                              by bit rate); FFV1 is lossless
  --codec NAME                a video OUTPUT's encoder, any FFmpeg has
                              ('ffmpeg -encoders'); the default follows the
                              name: .mp4 H.264 (libx264, 4:2:0), .mov ProRes
                              4444 with alpha (prores_ks), .mkv FFV1 lossless
                              RGBA (ffv1), .webm VP9 with alpha (libvpx-vp9)
  --classic                   use the classic render instead of Smart Render
  --threads N                 render threads, 1 to 1024 (default: all cores)
  --progress                  show progress also when stderr is no terminal:
                              a line per frame (and every 10 s within a long
                              one) with the share done, frames per second,
                              time elapsed and time left
  --module PATH               the effect module (default: the one installed
                              with the command)

Files: INPUT may have up to 16384x16384 pixels; the layer is its display
window, turned upright. OUTPUT's time stamp (TIFF, EXR) is SOURCE_DATE_EPOCH's,
else 1970-01-01, so that a render gives the same bytes each time.

Sequences:
  INPUT and OUTPUT may be frame patterns, shot.####.png or shot.%04d.exr,
  with --frames FIRST-LAST. A still INPUT with a pattern OUTPUT renders the
  still at every frame. The frame number is the time handed to the module.
  In a name, %# and %% stand for a '#' and a '%' of the name itself
  (take%#2.####.png); without --frames, an INPUT that exists is read as
  named, '#' and '%' and all.
  --frames FIRST-LAST         the frames to render, or a single frame N
  --fps N or N/D              frame rate: the host's time scale (default 1)
                              and a video OUTPUT's rate (default 24, the
                              cinema's, which most effects work is timed in)
  --skip-existing             render only the frames whose OUTPUT file does
                              not exist yet: an output appears only once
                              complete, so a rerun finishes an interrupted
                              render or the missing chunks of a split one;
                              an empty or unreadable OUTPUT is rendered again

Videos:
  An INPUT named .mp4, .mov, .mkv, .webm, .avi, .mxf and the like is a video
  read through FFmpeg's libraries: its frames, numbered from 0 in the order
  they are shown, are the frames to render (all of them unless --frames
  picks some), each at its own timestamp. 8-bit sources render at 8 bits,
  deeper ones (10-bit ProRes, HEVC, FFV1) at 16, with their alpha if any.
  A rotated clip (a phone's portrait video) is turned upright. A video
  OUTPUT of a video INPUT keeps its frame rate and each frame's time, a
  variable rate too (--fps writes frames evenly at that rate instead), and
  its audio from the first frame rendered on: copied where the container
  takes its codec, else re-encoded (AAC in .mp4 and .mov, Opus in .webm,
  FLAC in .mkv) with a note.
  --stream N                  the video stream to read, counted from 0 among
                              the file's video streams (default 0)

Examples:
  solvane render lights.png rays.png --center 320,180 --intensity 150
  solvane render lights.png rays.exr --depth 32 --extent full --burst center
  solvane render lights.png proxy.png --resolution half --quality draft
  solvane render lights.png rays.png --threshold 0.7 --composite screen
  solvane render lights.png rays.####.png --frames 0-23 \
      --center 100,200@0 --center 540,200@23 --set-color --color '#80C0FF'
  solvane render shot.####.exr rays.####.exr --frames 1-100 --skip-existing
  solvane render 'shot#1.png' 'shot%#1-rays.png'
  solvane render clip.mov rays.####.png --frames 24-47
  solvane render shot.####.exr rays.mov --frames 1-100 --fps 25
)";
  return text;
}

// Takes no controls, so this help can be shown without a module being loaded.
std::string ParamsHelp() {
  return R"(Usage: solvane params [--module PATH]

Lists the controls the module registers, as a host's effect controls show
them: name, type, default, range or choices, and the option of 'solvane
render' that sets each.

Example:
  solvane params --module build/bin/Solvane.so
)";
}

std::string AboutHelp() {
  return R"(Usage: solvane about [--module PATH]

Prints the module's About text, then the versions of the command and the
module.

Example:
  solvane about
)";
}

}  // namespace cli
