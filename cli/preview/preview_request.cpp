/*
 * Turns the preview's command line, and later each query from the page, into checked render
 * settings, and turns them back into a `solvane render` line. Parsing the command line splits its
 * options in two: those the page may change become the setup's initial query, the rest are kept as
 * text and put into every request. A request joins that text with its query and runs the result
 * through the render command's own parser, so both accept the same values. It also keeps the
 * values as typed, from which the render line is written again. Requests point to their setup,
 * which has to outlive them.
 */
#include "preview_request.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "command_error.h"
#include "control_kinds.h"
#include "fixed_point.h"
#include "frame_sequence.h"
#include "image_reader.h"
#include "image_writer.h"
#include "numbers.h"
#include "render_options.h"
#include "video/video_containers.h"
#include "video/video_layers.h"
#include "video/video_names.h"
#include "video/video_output.h"

namespace cli {
namespace {

// The page sets these besides the controls; every other render option is the
// preview command line's.
constexpr const char* kPageOptions[] = {"resolution", "quality", "composite", "threshold"};

bool IsPageOption(std::string_view name) {
  return std::find(std::begin(kPageOptions), std::end(kPageOptions), name) !=
         std::end(kPageOptions);
}

// A Save that skipped existing outputs would leave them as they were.
constexpr std::string_view kRefusedOptions[] = {"skip-existing"};

bool IsRefusedOption(std::string_view name) {
  return std::find(std::begin(kRefusedOptions), std::end(kRefusedOptions), name) !=
         std::end(kRefusedOptions);
}

// What a page is told for a name it may not set.
std::string NotForThePage(std::span<const Control> controls, const std::string& name) {
  // The order of the cases matters: a refused option and --frames are names the render command
  // knows, so the lookup below would give them its general answer instead of their own.
  if (name.empty()) return "a value without an option name: give NAME=VALUE";
  if (IsRefusedOption(name)) return "--" + name + " is not taken by the preview";
  if (name == "frames") {
    return "--frames is set on the preview's command line; the page's frame is frame=N";
  }
  const std::vector<OptionDefinition> known = RenderOptionTable(controls);
  const bool isRenderOption =
      std::any_of(known.begin(), known.end(), [&](const auto& d) { return d.name == name; });
  return isRenderOption ? "--" + name + " is set on the preview's command line"
                        : "unknown option --" + name;
}

const Control* FindControl(std::span<const Control> controls, std::string_view option) {
  for (const Control& control : controls) {
    if (control.option == option) return &control;
  }
  // Null tells the callers that the name is no control; they then try it as a page option or a
  // fixed one.
  return nullptr;
}

// The file need not exist, and `.` and `..` are folded in the text alone, so /a/b/../c.png becomes
// /a/c.png without a look at links. On an error the path stays as given.
std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// Separators people put before a frame number: "-rays" goes before them.
constexpr std::string_view kFrameSeparators = "._-";

std::string DefaultOutput(const std::string& input) {
  const std::filesystem::path path(input);
  if (const FramePattern pattern = FramePattern::Parse(input); pattern.HasFrame()) {
    const std::string& before = pattern.Prefix();
    const std::size_t name = before.find_last_of('/') + 1;  // npos + 1 is 0
    // The separator moves behind "-rays": for shot.####.png the prefix is "shot.", so "shot" +
    // "-rays" + ".####.png". The size test asks for at least one character before the separator; a
    // name such as _####.png goes to the general rule below.
    if (before.size() > name + 1 && kFrameSeparators.find(before.back()) != std::string::npos) {
      return before.substr(0, before.size() - 1) + "-rays" + input.substr(before.size() - 1);
    }
  }
  // lights.png gives lights-rays.png in the same directory.
  return (path.parent_path() / (path.stem().string() + "-rays" + path.extension().string()))
      .string();
}

// The file of a frame: a pattern's, else the path itself.
std::string PathAt(const std::string& path, std::int32_t frame) {
  return FramePattern::Parse(path).PathOf(frame);
}

std::string RangeText(const FrameRange& range) {
  return range.first == range.last ? std::to_string(range.first)
                                   : std::to_string(range.first) + "-" + std::to_string(range.last);
}

// From the first keyframe to the last, when any control or the threshold is
// keyframed.
std::optional<FrameRange> KeyframeSpan(const EffectSettings& values,
                                       const KeyframedNumber& threshold) {
  std::optional<FrameRange> span;
  const auto add = [&](const auto& keys) {
    // The first key tells whether a setting is keyframed at all. First and last key are taken as
    // its ends, so the keys have to be in order of frame. Settings keyed over 1-48 and 10-60
    // together give 1-60.
    if (!keys.front().frame) return;
    const FrameRange range{*keys.front().frame, *keys.back().frame};
    span = span ? FrameRange{std::min(span->first, range.first), std::max(span->last, range.last)}
                : range;
  };
  for (const ControlSetting& setting : values.Given()) add(setting.keys);
  add(threshold.Keys());
  return span;
}

// A pattern needs frames, as the render command asks for them.
void CheckFramesGiven(const PreviewSetup& setup) {
  // Runs after the frames have been filled in from keyframes or a video, so only a pattern with
  // neither is refused.
  if (setup.frames) return;
  for (const std::string* path : {&setup.input, &setup.output}) {
    if (FramePattern::Parse(*path).HasFrame()) {
      throw UsageError("'" + *path +
                       "' is a frame pattern: give the frames with --frames FIRST-LAST");
    }
  }
}

std::int32_t ParseFrame(const PreviewSetup& setup, const std::string& text) {
  const std::int32_t frame = ParseInteger(text, "frame");
  if (!setup.frames) {
    // Without frames there is one image, numbered 0, the same number a request has when its query
    // names no frame.
    if (frame == 0) return frame;
    throw UsageError("frame: the preview shows frame 0 only (give --frames on its command line)");
  }
  if (frame < setup.frames->first || frame > setup.frames->last) {
    throw UsageError("frame: " + std::to_string(frame) + " lies outside the preview's frames " +
                     RangeText(*setup.frames));
  }
  return frame;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  // Links are resolved as far as the path exists, so an output not written yet can be compared,
  // and one that reaches the input through a link is recognized.
  return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

bool IsPlain(char c) {
  // The cast is needed: isalnum is undefined for a negative char, as the bytes of UTF-8 text can
  // be. `#` is not in the list, so a frame pattern gets quoted.
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

std::string ShellQuoted(const std::string& arg) {
  // An empty argument has to be quoted as '' or the shell would drop it.
  if (!arg.empty() && std::all_of(arg.begin(), arg.end(), IsPlain)) return arg;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped one and
  // opens them again: it's becomes 'it'\''s'.
  for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::vector<OptionDefinition> PreviewOptionTable(std::span<const Control> controls) {
  std::vector<OptionDefinition> known;
  for (const OptionDefinition& option : RenderOptionTable(controls)) {
    if (!IsRefusedOption(option.name)) known.push_back(option);
  }
  known.push_back({"port", true, false});
  known.push_back({"output", true, false});
  return known;
}

// Builds the setup in steps that lean on each other: paths and port, the options sorted by who may
// change them, the frames, then the checks on files. A usage error at any step leaves no setup.
PreviewSetup ParsePreviewCommandLine(std::span<const std::string> args,
                                     std::span<const Control> controls) {
  const std::vector<OptionDefinition> known = PreviewOptionTable(controls);
  const ParsedArguments parsed = ParseArguments(args, known);
  if (parsed.positionals.size() != 1) {
    throw UsageError("preview needs one INPUT (see 'solvane preview --help')");
  }
  PreviewSetup setup;
  setup.input = Absolute(parsed.positionals[0]);
  // The default is derived from INPUT as typed and made absolute afterwards, like a path given
  // with --output.
  setup.output = Absolute(parsed.Value("output").value_or(DefaultOutput(parsed.positionals[0])));
  if (const std::optional<std::string> port = parsed.Value("port")) {
    setup.port = ParseInteger(*port, "--port");
    if (setup.port < 0 || setup.port > 65535) {
      throw UsageError("--port: give 0 to 65535 (0: any free port)");
    }
  }
  for (const GivenOption& option : parsed.options) {
    // Read by name elsewhere in this function or without meaning here; passed on, --port and
    // --output would be unknown to the render parser.
    if (option.name == "port" || option.name == "output" || option.name == "help" ||
        option.name == "frames") {
      continue;
    }
    const Control* control = FindControl(controls, option.name);
    if (control || IsPageOption(option.name)) {
      const bool isSwitch = control && TraitsOf(control->kind).isSwitch;
      // A switch has no value on the command line but is on or off in a query. Repeated options
      // stay separate entries in their order, which keeps every VALUE@FRAME of a control.
      setup.initial.emplace_back(option.name, isSwitch ? "on" : option.value);
      continue;
    }
    setup.renderOptions.push_back("--" + option.name);
    // Looked up in the table the line was parsed with; the result is used without a test, so each
    // parsed name has to be in it.
    const auto definition = std::find_if(known.begin(), known.end(),
                                         [&](const auto& d) { return d.name == option.name; });
    if (definition->takesValue) setup.renderOptions.push_back(option.value);
  }
  // Set before the first request is built, since a request takes its frame from here.
  setup.frames = ParseFrames(parsed);
  // The first values are checked as every later request is.
  const PreviewRequest first(setup, controls, setup.initial);
  // Comes before the keyframes are looked at: a video without --frames shows all its frames, even
  // if the keyframes span fewer.
  if (IsVideoName(setup.input)) {
    const VideoLayers video(setup.input, first.Settings().stream);
    setup.videoFrames = video.Format().frameCount;
    if (!setup.frames) setup.frames = AllFramesOf(*setup.videoFrames);
    CheckVideoFrames(*setup.frames, parsed.positionals[0], *setup.videoFrames);
  }
  if (!setup.frames) setup.frames = KeyframeSpan(first.Values(), first.Settings().threshold);
  CheckFramesGiven(setup);
  if (setup.frames) {
    // The times are dropped; the calls are made for their check of both ends of the range.
    TimeOfFrame(setup.frames->first, first.Settings().timebase);
    TimeOfFrame(setup.frames->last, first.Settings().timebase);
  }
  // The first frame stands for the range in the file checks below; the renderer checks another
  // frame's input when a job asks for it.
  const std::int32_t shown = setup.frames ? setup.frames->first : 0;
  CheckReadable(PathAt(setup.input, shown));
  if (IsVideoOutput(setup.output)) {
    CheckVideoWritable(setup.output, VideoOptionsOf(first.Settings()));
  } else {
    CheckWritable(PathAt(setup.output, shown));
  }
  if (SameFile(PathAt(setup.input, shown), PathAt(setup.output, shown))) {
    throw UsageError("--output '" + setup.output + "' would overwrite the input file");
  }
  return setup;
}

bool SavesSequence(const PreviewSetup& setup) {
  // Without frames even a video output counts as a single image; callers rely on this and read
  // setup.frames unchecked after a true.
  return setup.frames &&
         (FramePattern::Parse(setup.output).HasFrame() || IsVideoOutput(setup.output));
}

std::string SaveTarget(const PreviewSetup& setup) {
  return SavesSequence(setup) ? "frames " + RangeText(*setup.frames) + " to " + setup.output
                              : setup.output;
}

// Writes the query out as render arguments and parses them, so a bad value throws here and no
// request comes into being. The setup and the controls are kept by reference, not copied.
PreviewRequest::PreviewRequest(const PreviewSetup& setup, std::span<const Control> controls,
                               const PreviewQuery& query)
    : setup_(&setup), controls_(controls), frame_(setup.frames ? setup.frames->first : 0) {
  std::vector<std::string> args = {setup.input, setup.output};
  args.insert(args.end(), setup.renderOptions.begin(), setup.renderOptions.end());
  for (const auto& given : query) {
    const std::string& name = given.first;
    const std::string& value = given.second;
    const Control* control = FindControl(controls, name);
    if (control && TraitsOf(control->kind).isSwitch) {
      if (value != "on" && value != "off") {
        throw UsageError("--" + name + ": give on or off, not '" + value + "'");
      }
      // Off adds nothing to the line, as an absent switch says it. The empty value stored for on
      // is never printed.
      if (value == "on") {
        options_.emplace_back(name, "");
        args.push_back("--" + name);
      }
      continue;
    }
    // The frame is no render option of this name, so it stays out of the arguments; Job() and
    // RenderArgs() use it.
    if (name == "frame") {
      frame_ = ParseFrame(setup, value);
      continue;
    }
    if (control) {
      options_.emplace_back(name, value);
    } else if (IsPageOption(name)) {
      // Kept as typed for RenderArgs(). The last quality wins, while thresholds add up, since each
      // keyframe is an option of its own.
      if (name == "quality") quality_ = value;
      if (name == "threshold") thresholds_.push_back(value);
    } else {
      throw UsageError(NotForThePage(controls, name));
    }
    args.push_back("--" + name);
    args.push_back(value);
  }
  const ParsedArguments parsed = ParseArguments(args, RenderOptionTable(controls));
  settings_ = ParseRenderSettings(parsed);
  values_.emplace(controls, parsed);
}

FrameJob PreviewRequest::Job() const {
  return {frame_, PathAt(setup_->input, frame_), PathAt(setup_->output, frame_)};
}

std::vector<std::string> PreviewRequest::RenderArgs(const std::set<std::string>& omitted) const {
  std::vector<std::string> args = {setup_->input, setup_->output};
  args.insert(args.end(), setup_->renderOptions.begin(), setup_->renderOptions.end());
  if (setup_->frames) {
    args.push_back("--frames");
    // With frames 1-48 and the page at 12, a pattern output gives `--frames 1-48` and a still
    // output `--frames 12`.
    args.push_back(SavesSequence(*setup_) ? RangeText(*setup_->frames) : std::to_string(frame_));
  }
  // What the module disables at this frame may differ at another of a
  // sequence once anything is keyframed.
  const bool mayOmit = !SavesSequence(*setup_) || !KeyframeSpan(*values_, settings_.threshold);
  for (const ControlSetting& setting : values_->Given()) {
    const Control& control = *setting.control;
    const bool keyframed = setting.keys.front().frame.has_value();
    // Only a control with one fixed value can be left out, when it is at its default or disabled;
    // a keyframed one stays whatever its first value is.
    if (!keyframed && ((mayOmit && omitted.count(control.option) != 0) ||
                       TraitsOf(control.kind).isDefault(control, setting.keys.front().value))) {
      continue;
    }
    // Takes the text as typed, not the parsed number, and every entry of the control: 20@1 and
    // 80@48 come out as two options.
    for (const auto& [option, value] : options_) {
      if (option != control.option) continue;
      args.push_back("--" + option);
      if (!TraitsOf(control.kind).isSwitch) args.push_back(value);
    }
  }
  if (settings_.quality != PF_Quality_HI) {
    args.push_back("--quality");
    args.push_back(quality_);
  }
  if (settings_.composite != CompositeMode::kReplace) {
    args.push_back("--composite");
    args.push_back(std::string(NameOf(settings_.composite)));
  }
  // A fixed threshold of 0 is left out. A keyframed one is written even if it is 0 at frame 0, as
  // it may differ later.
  if (settings_.threshold.Keyframed() || settings_.threshold.At(0) != 0.0) {
    for (const std::string& threshold : thresholds_) {
      args.push_back("--threshold");
      args.push_back(threshold);
    }
  }
  return args;
}

std::string ShellCommandLine(const std::string& program, std::span<const std::string> args) {
  std::string line = ShellQuoted(program);
  for (const std::string& arg : args) line += " " + ShellQuoted(arg);
  return line;
}

std::string RenderCommandLine(std::span<const std::string> args) {
  std::vector<std::string> line = {"render"};
  line.insert(line.end(), args.begin(), args.end());
  return ShellCommandLine(ProgramName(), line);
}

// The short name is used when a directory in PATH leads to this very executable, otherwise its
// full path, so that the printed line can be pasted into a shell.
std::string ProgramName() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "solvane";
  const char* path = std::getenv("PATH");
  for (const std::string_view directory : SplitList(path ? path : "", ':')) {
    // An empty entry in PATH means the current directory, which need not be the one where the line
    // is pasted.
    if (directory.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(directory) / "solvane";
    // Compares the files themselves, so a link to the executable matches too. With the error
    // argument a directory without the file gives false instead of throwing.
    if (std::filesystem::equivalent(candidate, self, error)) return "solvane";
  }
  return self.string();
}

}  // namespace cli
