// What the command tells: the effect's controls, the module's About text,
// the versions, the help, and progress on a terminal.
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

#include "cli_test_support.h"
#include "effect_identity.h"

// Checks what the command prints about itself and its work: listings, About text, versions, help,
// progress and notes. Most tests run it through cli_test::Run and examine its two output streams;
// two places start it themselves, one through a shell with stdout redirected to where writing
// fails, the other with stderr on a pseudo-terminal. Expected versions come from effect_identity
// and the About text from the loaded module, so a release needs no new literals here. The
// declaration below stands outside the unnamed namespace because inside it would name a different
// variable from the C library's.
extern char** environ;

namespace {

using cli_test::ScratchDir;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The line of the listing that starts with a control's name.
std::string LineOf(const std::string& listing, const std::string& label) {
  // The two spaces in front and the one behind the label make the match exact: "Color" finds
  // neither "Set Color" nor a longer name that begins with it. A label that is not listed gives an
  // empty string, which callers can tell from a real line.
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("  " + label + " ")) return line;
  }
  return "";
}

// The parts are looked up one by one within the control's line, so column widths and the order of
// the columns can change without breaking the test.
struct ControlRow {
  const char* label;
  std::vector<const char*> parts;
};

// Each row pairs a control with its type, default, limits and option. For sliders the wide range
// is what the option accepts, and the one in brackets is what the slider spans.
const ControlRow kControls[] = {
    {"Center", {"point", "50%, 50% of the layer", "--center X,Y"}},
    {"Intensity", {"slider", "100.0", "0 to 30000 (slider 0 to 1000)", "--intensity V"}},
    {"Ray Length", {"slider", "50.0", "-1000 to 1000 (slider -100 to 100)", "--ray-length V"}},
    {"Burst", {"popup", "Fade", "Straight, Fade, Center", "--burst straight|fade|center"}},
    {"Halo Alpha", {"checkbox", "off", "--halo-alpha"}},
    {"Set Color", {"checkbox", "off", "--set-color", "cannot be keyframed"}},
    {"Color", {"color", "255,230,64", "--color R,G,B", "disabled"}},
};

TEST(Params, ListsTheRegisteredControls) {
  ScratchDir dir;
  const cli_test::Result result = cli_test::Run(dir, {"params"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const ControlRow& row : kControls) {
    const std::string line = LineOf(result.out, row.label);
    // Ends the test at a missing control and prints the listing; otherwise each part would fail
    // against an empty line.
    ASSERT_NE(line, "") << row.label << " missing from\n" << result.out;
    for (const char* part : row.parts) EXPECT_TRUE(Contains(line, part)) << line << ": " << part;
  }
  // The two remarks must be specific to their controls: a listing that attached them to each line
  // would satisfy the table above.
  EXPECT_FALSE(Contains(LineOf(result.out, "Halo Alpha"), "cannot be keyframed"));
  EXPECT_FALSE(Contains(LineOf(result.out, "Burst"), "disabled"));
}

// The module's version as its identity writes it: "3.4.0 (release, build 0)".
std::string IdentityVersion() {
  // Indexed by kStage, so the order has to follow its values from 0 for develop to 3 for release.
  const char* const stages[] = {"develop", "alpha", "beta", "release"};
  using namespace effect_identity;
  return std::to_string(kMajorVersion) + "." + std::to_string(kMinorVersion) + "." +
         std::to_string(kBugVersion) + " (" + stages[kStage] + ", build " +
         std::to_string(kBuildVersion) + ")";
}

TEST(About, PrintsTheModulesTextAndTheVersions) {
  ScratchDir dir;
  sim::Host host;
  sim::Effect effect(host, cli_test::TheModule().Entry());
  std::string about;
  ASSERT_EQ(effect.About(&about), PF_Err_NONE);
  // The module separates lines with carriage returns and the command prints line feeds, so the
  // expected text is converted before the comparison.
  std::replace(about.begin(), about.end(), '\r', '\n');

  const cli_test::Result result = cli_test::Run(dir, {"about"});
  ASSERT_EQ(result.status, 0) << result.err;
  // An ASSERT, because the substr below would throw on output shorter than the About text.
  ASSERT_TRUE(result.out.starts_with(about + "\n")) << result.out;
  // The inner replace puts a backslash before brackets and dots, so 3.4.0 (release, build 0) turns
  // into 3\.4\.0 \(release, build 0\) and matches literally. The command's own version is checked
  // for its form alone.
  EXPECT_TRUE(std::regex_match(
      result.out.substr(about.size() + 1),
      std::regex("solvane [0-9]+\\.[0-9]+\\.[0-9]+, module " +
                 std::regex_replace(IdentityVersion(), std::regex("[().]"), "\\$&") + "\n")))
      << result.out;
}

// The command's version; the module's, as its global set-up answers it, and
// its file; the image libraries' as they report them. The command and the
// module are released together, under one version.
TEST(Version, NamesTheCommandTheModuleAndTheImageLibraries) {
  ScratchDir dir;
  const cli_test::Result result = cli_test::Run(dir, {"--version"});
  ASSERT_EQ(result.status, 0) << result.err;
  std::istringstream lines(result.out);
  std::string command, module, libraries, rest;
  std::getline(lines, command);
  std::getline(lines, module);
  std::getline(lines, libraries);
  // A fourth line must not exist, so the output is exactly the three lines read above.
  EXPECT_FALSE(std::getline(lines, rest)) << result.out;
  using namespace effect_identity;
  EXPECT_EQ(command, "solvane " + std::to_string(kMajorVersion) + "." +
                         std::to_string(kMinorVersion) + "." + std::to_string(kBugVersion));
  EXPECT_EQ(module, "module " + IdentityVersion() + ": " + SOLVANE_MODULE);
  const std::string version = "[0-9]+\\.[0-9]+\\.[0-9]+";
  // The three linked libraries must report a version of three numbers. For OpenImageIO any text is
  // accepted.
  EXPECT_TRUE(std::regex_match(libraries, std::regex("libpng " + version + ", libtiff " + version +
                                                     ", OpenEXR " + version + "; OpenImageIO .+")))
      << libraries;
}

// Without its module the command still tells its own versions, and fails as
// a module error.
TEST(Version, WithoutTheModuleSaysWhyAndFails) {
  ScratchDir dir;
  const cli_test::Result result = cli_test::Run(dir, {"--version", "--module", dir / "none.so"});
  EXPECT_EQ(result.status, 3);
  // The reason takes the place of the module's line on stdout and is repeated on stderr. In these
  // expressions / binds tighter than +, so the path is formed before the texts are joined.
  EXPECT_TRUE(Contains(result.out, "\nmodule: module '" + dir / "none.so" + "' not found"))
      << result.out;
  EXPECT_TRUE(Contains(result.out, "\nlibpng ")) << result.out;
  EXPECT_EQ(result.err,
            "solvane: module '" + dir / "none.so" + "' not found (give one with --module PATH)\n");
}

TEST(Help, RenderHelpExplainsEveryOptionWithAnExample) {
  ScratchDir dir;
  const cli_test::Result result = cli_test::Run(dir, {"render", "--help"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* option : {"--center X,Y",
                             "--intensity V",
                             "--ray-length V",
                             "--burst straight|fade|center",
                             "--halo-alpha",
                             "--set-color",
                             "--color R,G,B",
                             "--depth 8|16|32",
                             "--quality high|draft",
                             "--resolution full|half|third|quarter",
                             "--pixel-aspect N/D",
                             "--extent layer|full",
                             "--threads N",
                             "--max-size N",
                             "--progress",
                             "SOURCE_DATE_EPOCH",
                             "--frames FIRST-LAST",
                             "--fps",
                             "--classic",
                             "--module PATH",
                             "@FRAME",
                             "Examples:",
                             "solvane render "}) {
    EXPECT_TRUE(Contains(result.out, option)) << option;
  }
}

// Help succeeds without the module, unlike --version, which exits with 3: the command's own
// options can still be explained, and the text says why the effect's are absent.
TEST(Help, WithoutAModuleSaysWhyTheEffectsOptionsAreMissing) {
  ScratchDir dir;
  const cli_test::Result result =
      cli_test::Run(dir, {"render", "--help", "--module", dir / "none.so"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "not found")) << result.out;
  EXPECT_TRUE(Contains(result.out, "--resolution")) << result.out;
}

// Every help fits a terminal of 80 columns, the effect's options too.
TEST(Help, EachCommandHasHelp) {
  ScratchDir dir;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"-h"},
                                             {"render", "--help"},
                                             {"preview", "--help"},
                                             {"params", "--help"},
                                             {"about", "--help"}}) {
    const cli_test::Result result = cli_test::Run(dir, args);
    EXPECT_EQ(result.status, 0) << args.front();
    EXPECT_TRUE(Contains(result.out, "Usage: solvane")) << args.front();
    EXPECT_TRUE(Contains(result.out, "Example")) << args.front();
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
      // Counts bytes, so a character outside ASCII would weigh more than the one column it takes.
      EXPECT_LE(line.size(), 80u) << args.front() << ": " << line;
    }
  }
}

// A listing that cannot be written fails: a full disk, a closed stdout.
TEST(Help, FailsWhenItsTextCannotBeWritten) {
  ScratchDir dir;
  const std::vector<std::vector<std::string>> commands = {
      {"--help"}, {"render", "--help"}, {"params"}, {"about"}, {"--version"}};
  // Writing to /dev/full fails with "no space left", and >&- starts the command with no stdout at
  // all. The redirects stay unquoted so that the shell acts on them.
  const std::pair<const char*, const char*> places[] = {
      {">/dev/full", "cannot write to standard output: No space left on device"},
      {">&-", "cannot write to standard output: it is closed"}};
  for (const auto& [redirect, message] : places) {
    for (const std::vector<std::string>& args : commands) {
      std::string command = cli_test::Quote(SOLVANE_COMMAND);
      for (const std::string& arg : args) command += " " + cli_test::Quote(arg);
      command += std::string(" ") + redirect + " 2>" + cli_test::Quote(dir / "err");
      const int raw = std::system(command.c_str());
      // std::system returns a wait status, so the exit code has to be unpacked, and a command
      // killed by a signal fails here too.
      EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << args.front() << " " << redirect;
      EXPECT_EQ(cli_test::Slurp(dir / "err"), "solvane: " + std::string(message) + "\n")
          << args.front() << " " << redirect;
    }
  }
}

// Runs the command with stderr on a new terminal and returns what it showed.
std::string RunOnTerminal(const std::vector<std::string>& args) {
  int master = -1, terminal = -1;
  if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only stderr becomes the terminal; stdout goes to /dev/null, so the text returned is free of
  // regular output.
  posix_spawn_file_actions_adddup2(&actions, terminal, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, master);
  std::vector<std::string> all = {SOLVANE_COMMAND};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in `all`, which must therefore be complete before this loop
  // and stay unchanged until the spawn.
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, SOLVANE_COMMAND, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its own copy of the terminal end. While that is open, the read below
  // would keep waiting after the child has exited.
  close(terminal);
  std::string shown;
  char buffer[4096];
  // Reads before waiting for the child, since a child that fills the terminal's buffer would
  // otherwise block forever. On Linux the read fails once the last terminal end is closed, so -1
  // is the normal end here, like 0.
  for (ssize_t n; spawned == 0 && (n = read(master, buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  int status = 0;
  // Collects the child so that no zombie remains. Its exit status is not passed on; callers judge
  // by the text and the files.
  if (spawned == 0) waitpid(child, &status, 0);
  return shown;
}

TEST(Progress, ShowsFramesRowsAndTimesOnATerminal) {
  ScratchDir dir;
  cli_test::WriteFile(dir / "in.png", 64, 48, std::vector<std::uint8_t>(64 * 48 * 4, 180));
  const std::string shown =
      RunOnTerminal({"render", dir / "in.png", dir / "out.##.png", "--frames", "1-2"});
  EXPECT_TRUE(Contains(shown, "frame 1 (1 of 2): 0%, 0:00 elapsed")) << shown;
  EXPECT_TRUE(std::regex_search(shown, std::regex("frame 2 \\(2 of 2\\), rows 48 of 48: 100%, "
                                                  "[0-9.e+-]+ frames/s, 0:0[0-9] elapsed, "
                                                  "about 0:00 left")))
      << shown;
  // The two # signs give the frame number two digits. The file's presence stands in for the exit
  // status, which RunOnTerminal does not return.
  EXPECT_TRUE(std::filesystem::exists(dir / "out.02.png"));
}

// Asked for, progress also goes to a log: a line as each frame is rendered.
TEST(Progress, OnRequestAlsoToALog) {
  ScratchDir dir;
  cli_test::WriteFile(dir / "in.png", 64, 48, std::vector<std::uint8_t>(64 * 48 * 4, 180));
  const cli_test::Result result = cli_test::Run(
      dir, {"render", dir / "in.png", dir / "out.##.png", "--frames", "1-2", "--progress"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The rate may be printed in exponent form, such as 1.2e+02, hence the e and the signs. The
  // times allow up to nine seconds for slow machines.
  const std::string figures = ", [0-9.e+-]+ frames/s, 0:0[0-9] elapsed, about 0:0[0-9] left\n";
  EXPECT_TRUE(std::regex_match(
      result.err, std::regex("solvane: frame 1 \\(1 of 2\\) rendered: 50%" + figures +
                             "solvane: frame 2 \\(2 of 2\\) rendered: 100%" + figures)))
      << result.err;
}

// Before a frame that costs far more than its layer would: a note of what
// makes it large and how long it may take. A layer extent at the same
// settings, or a full extent that stays near the layer, says nothing.
TEST(LargeRenderNote, SaysWhatMakesTheFrameLargeBeforeTheRender) {
  ScratchDir dir;
  cli_test::WriteFile(dir / "in.png", 64, 48, std::vector<std::uint8_t>(64 * 48 * 4, 180));
  // The rows differ in options alone, and all write the same out.png, each run replacing the one
  // before.
  struct Row {
    const char* name;
    std::vector<std::string> options;
    bool noted;
  };
  const Row rows[] = {
      {"FullExtentFarBeyond", {"--extent", "full", "--ray-length", "120", "--center", "0,0"}, true},
      {"LayerExtent", {"--ray-length", "120", "--center", "0,0"}, false},
      {"FullExtentNearTheLayer", {"--extent", "full", "--ray-length", "20"}, false},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"render", dir / "in.png", dir / "out.png"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const cli_test::Result result = cli_test::Run(dir, args);
    ASSERT_EQ(result.status, 0) << row.name << ": " << result.err;
    // The frame's size must match exactly, 160x119 against a layer of 64x48, while the factor may
    // lie anywhere from 10.0 to 19.9. Since the whole of stderr is matched, the note must also be
    // the only thing printed there.
    if (row.noted) {
      EXPECT_TRUE(std::regex_match(
          result.err, std::regex("solvane: note: --extent full makes this frame 160x119 pixels "
                                 "and 1[0-9]\\.[0-9] times the layer's samples; expect under a "
                                 "second \\(a rough estimate\\)\n")))
          << row.name << ": " << result.err;
    } else {
      EXPECT_EQ(result.err, "") << row.name;
    }
  }
}

}  // namespace
