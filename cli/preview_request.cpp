/*
 * Turns the preview's command line, and later each query of its page, into arguments of a render
 * command and has the render parser check them. ParsePreviewCommandLine splits the options in two:
 * what the page can set becomes its first values, and the rest goes unchanged into every request.
 * A PreviewRequest joins those fixed options with one query and keeps the parsed result.
 * RenderArgs writes that result back as a short argument list, which the shell functions turn into
 * a line to paste. A request only refers to its setup and controls, so both must outlive it.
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

namespace cli {
namespace {

// The page sets these besides the controls; every other render option is the
// preview command line's.
constexpr const char* kPageOptions[] = {"resolution", "quality", "composite"};

bool IsPageOption(std::string_view name) {
  return std::find(std::begin(kPageOptions), std::end(kPageOptions), name) !=
         std::end(kPageOptions);
}

// Sequences are the render command's: the preview shows and saves one frame,
// and a Save that skipped an existing output would write nothing.
constexpr std::string_view kSequenceOptions[] = {"frames", "fps", "skip-existing"};

bool IsSequenceOption(std::string_view name) {
  return std::find(std::begin(kSequenceOptions), std::end(kSequenceOptions), name) !=
         std::end(kSequenceOptions);
}

// What a page is told for a name it may not set.
std::string NotForThePage(std::span<const Control> controls, const std::string& name) {
  if (name.empty()) return "a value without an option name: give NAME=VALUE";
  // Tested before the render table, which lists the sequence options too: otherwise the page would
  // be told that --frames is set on the preview's command line, where PreviewOptionTable leaves it
  // out.
  if (IsSequenceOption(name)) {
    return "--" + name + " is not taken by the preview, which renders one frame (frame 0)";
  }
  const std::vector<OptionDefinition> known = RenderOptionTable(controls);
  const bool isRenderOption =
      std::any_of(known.begin(), known.end(), [&](const auto& d) { return d.name == name; });
  return isRenderOption ? "--" + name + " is set on the preview's command line"
                        : "unknown option --" + name;
}

// Returns a pointer into the caller's controls, valid as long as they are, or null when none has
// this option name.
const Control* FindControl(std::span<const Control> controls, std::string_view option) {
  for (const Control& control : controls) {
    if (control.option == option) return &control;
  }
  return nullptr;
}

// Makes the path independent of the current directory and folds . and .. by text alone:
// /a/b/../c.png becomes /a/c.png whether or not the file exists. If that fails, the path stays as
// given.
std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// Only the last extension is split off: shots/a.b.png gives shots/a.b-rays.png, and a name without
// an extension just gains -rays at its end.
std::string DefaultOutput(const std::string& input) {
  const std::filesystem::path path(input);
  return (path.parent_path() / (path.stem().string() + "-rays" + path.extension().string()))
      .string();
}

// Symbolic links are followed, so an output that is a link to the input is recognised. The weakly
// canonical form also works for an output that does not exist yet.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

// The cast keeps bytes above 0x7F in the range std::isalnum accepts; a negative char would be
// undefined behaviour there.
bool IsPlain(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

// A single quote cannot stand inside single quotes, so each one closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'. An empty argument becomes '' and so still
// counts as an argument.
std::string ShellQuoted(const std::string& arg) {
  if (!arg.empty() && std::all_of(arg.begin(), arg.end(), IsPlain)) return arg;
  std::string quoted = "'";
  for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::vector<OptionDefinition> PreviewOptionTable(std::span<const Control> controls) {
  std::vector<OptionDefinition> known;
  for (const OptionDefinition& option : RenderOptionTable(controls)) {
    if (!IsSequenceOption(option.name)) known.push_back(option);
  }
  known.push_back({"port", true, false});
  known.push_back({"output", true, false});
  return known;
}

PreviewSetup ParsePreviewCommandLine(std::span<const std::string> args,
                                     std::span<const Control> controls) {
  const std::vector<OptionDefinition> known = PreviewOptionTable(controls);
  const ParsedArguments parsed = ParseArguments(args, known);
  if (parsed.positionals.size() != 1) {
    throw UsageError("preview needs one INPUT (see 'solvane preview --help')");
  }
  PreviewSetup setup;
  setup.input = Absolute(parsed.positionals[0]);
  setup.output = Absolute(parsed.Value("output").value_or(DefaultOutput(parsed.positionals[0])));
  if (const std::optional<std::string> port = parsed.Value("port")) {
    setup.port = ParseInteger(*port, "--port");
    if (setup.port < 0 || setup.port > 65535) {
      throw UsageError("--port: give 0 to 65535 (0: any free port)");
    }
  }
  // Sorts the options by who sets them from now on: --quality draft goes to the page's first
  // values, --depth to the fixed options. A control must never end up among the fixed ones,
  // because RenderArgs looks for its text in the query's options alone.
  for (const GivenOption& option : parsed.options) {
    if (option.name == "port" || option.name == "output" || option.name == "help") continue;
    const Control* control = FindControl(controls, option.name);
    if (control || IsPageOption(option.name)) {
      // A switch has no value on the command line, but a query needs on or off, so a switch that
      // was given becomes on.
      const bool isSwitch = control && TraitsOf(control->kind).isSwitch;
      setup.initial.emplace_back(option.name, isSwitch ? "on" : option.value);
      continue;
    }
    setup.renderOptions.push_back("--" + option.name);
    // The name has passed ParseArguments with this same table, so the result is used without a
    // test for the end.
    const auto definition = std::find_if(known.begin(), known.end(),
                                         [&](const auto& d) { return d.name == option.name; });
    if (definition->takesValue) setup.renderOptions.push_back(option.value);
  }
  if (FramePattern::Parse(setup.output)) {
    throw UsageError("--output: Save writes one image; give a name without a frame number");
  }
  // Both files are checked now rather than at the first render or Save.
  CheckReadable(setup.input);
  CheckWritable(setup.output);
  if (SameFile(setup.input, setup.output)) {
    throw UsageError("--output '" + setup.output + "' would overwrite the input file");
  }
  // The first values are checked as every later request is.
  PreviewRequest(setup, controls, setup.initial);
  return setup;
}

PreviewRequest::PreviewRequest(const PreviewSetup& setup, std::span<const Control> controls,
                               const PreviewQuery& query)
    : setup_(&setup), controls_(controls) {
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
      // Off adds no argument, since the command line has a switch only by its presence. On adds
      // the bare name; the empty text kept beside it is never printed by RenderArgs.
      if (value == "on") {
        options_.emplace_back(name, "");
        args.push_back("--" + name);
      }
      continue;
    }
    if (control) {
      options_.emplace_back(name, value);
    } else if (IsPageOption(name)) {
      // Of the page's own options only quality needs its text kept for RenderArgs. The composite
      // mode is written from the parsed settings, and the resolution is not written at all.
      if (name == "quality") quality_ = value;
    } else {
      throw UsageError(NotForThePage(controls, name));
    }
    args.push_back("--" + name);
    args.push_back(value);
  }
  const ParsedArguments parsed = ParseArguments(args, RenderOptionTable(controls));
  settings_ = ParseRenderSettings(parsed);
  // Can be built only from the parsed arguments, hence the optional; once the constructor returns
  // it holds a value, which Values and RenderArgs use unchecked.
  values_.emplace(controls, parsed);
  for (const ControlSetting& setting : values_->Given()) {
    if (setting.keys.front().frame) {
      throw UsageError("--" + setting.control->option +
                       ": the preview shows one frame; give a value without @FRAME");
    }
  }
}

std::vector<std::string> PreviewRequest::RenderArgs(const std::set<std::string>& omitted) const {
  std::vector<std::string> args = {setup_->input, setup_->output};
  args.insert(args.end(), setup_->renderOptions.begin(), setup_->renderOptions.end());
  for (const ControlSetting& setting : values_->Given()) {
    const Control& control = *setting.control;
    if (omitted.count(control.option) != 0 ||
        TraitsOf(control.kind).isDefault(control, setting.keys.front().value)) {
      continue;
    }
    // Repeats the text as it was given instead of formatting the parsed value. The entry is there
    // because controls come in only through the query, which fills options_.
    const auto given = std::find_if(options_.begin(), options_.end(), [&](const auto& option) {
      return option.first == control.option;
    });
    args.push_back("--" + control.option);
    if (!TraitsOf(control.kind).isSwitch) args.push_back(given->second);
  }
  // A draft request adds --quality draft; a high quality one adds nothing.
  if (settings_.quality != PF_Quality_HI) {
    args.push_back("--quality");
    args.push_back(quality_);
  }
  if (settings_.composite != CompositeMode::kReplace) {
    args.push_back("--composite");
    args.push_back(std::string(NameOf(settings_.composite)));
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

std::string ProgramName() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "solvane";
  const char* path = std::getenv("PATH");
  for (const std::string_view directory : SplitList(path ? path : "", ':')) {
    // To a shell an empty entry means the current directory; a name found that way would work only
    // from there.
    if (directory.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(directory) / "solvane";
    // Compares the files themselves, not their names, so a link on PATH that leads to this program
    // counts. A directory without such a file gives false, not an exception, and the search goes
    // on.
    if (std::filesystem::equivalent(candidate, self, error)) return "solvane";
  }
  return self.string();
}

}  // namespace cli
