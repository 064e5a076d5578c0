// The preview's server in process: its requests are checked as the command
// line is, with the same messages; its images are the bytes `solvane render`
// writes; Save writes its output and nothing else; only 127.0.0.1 is bound.
#include <httplib.h>

#include <fstream>
#include <set>
#include <sstream>

#include "cli_test_support.h"
#include "command_error.h"
#include "effect_session.h"
#include "preview_queue.h"
#include "preview_request.h"
#include "preview_server.h"

namespace {

using cli_test::Result;
using cli_test::ScratchDir;

constexpr int kSize = 16;

std::vector<std::uint8_t> TestLayer() {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const bool spot = (x - 6) * (x - 6) + (y - 7) * (y - 7) < 12;
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(16 * x), static_cast<std::uint8_t>(16 * y),
                               200, static_cast<std::uint8_t>(spot ? 255 : 40)});
    }
  }
  return rgba;
}

// One session and server for the whole suite, on a layer in a directory of
// its own, so that what Save writes can be listed.
class PreviewServerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = std::filesystem::temp_directory_path() /
                 ("solvane-preview-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    cli_test::WriteFile(Input(), kSize, kSize, TestLayer());
    session_ = new cli::EffectSession(SOLVANE_MODULE);
    const std::vector<std::string> args = {Input()};
    setup_ = new cli::PreviewSetup(cli::ParsePreviewCommandLine(args, session_->controls()));
    server_ = new cli::PreviewServer(*session_, *setup_);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete setup_;
    delete session_;
    std::filesystem::remove_all(directory_);
  }
  void TearDown() override { std::filesystem::remove(Output()); }

  static std::string Input() { return (directory_ / "layer.png").string(); }
  static std::string Output() { return (directory_ / "layer-rays.png").string(); }
  static std::string Host() { return "127.0.0.1:" + std::to_string(server_->Port()); }

  static httplib::Result Get(const std::string& path, httplib::Headers headers = {}) {
    httplib::Client client("127.0.0.1", server_->Port());
    return client.Get(path, headers);
  }
  static httplib::Result Post(const std::string& path, httplib::Headers headers = {}) {
    httplib::Client client("127.0.0.1", server_->Port());
    return client.Post(path, headers, "", "text/plain");
  }

  static std::set<std::string> Files() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  static inline std::filesystem::path directory_;
  static inline cli::EffectSession* session_ = nullptr;
  static inline cli::PreviewSetup* setup_ = nullptr;
  static inline cli::PreviewServer* server_ = nullptr;
};

// `solvane render` on the suite's layer with `args`, into `output`.
Result RenderCommand(const ScratchDir& dir, const std::string& input, const std::string& output,
                     std::vector<std::string> args) {
  args.insert(args.begin(), {"render", input, output});
  return cli_test::Run(dir, args);
}

struct RenderCase {
  const char* name;
  const char* query;
  std::vector<std::string> args;  // the same render on the command line
};

class PreviewRenders : public PreviewServerTest, public testing::WithParamInterface<RenderCase> {};

TEST_P(PreviewRenders, AreTheBytesTheCommandWrites) {
  const RenderCase& c = GetParam();
  const httplib::Result reply = Get(std::string("/render?") + c.query);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  EXPECT_EQ(reply->get_header_value("Content-Type"), "image/png");
  const ScratchDir dir;
  const Result rendered = RenderCommand(dir, Input(), dir / "expected.png", c.args);
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_TRUE(cli_test::Slurp(dir / "expected.png") == reply->body);
}

// Each request stands alone: what an earlier one switched on or set is back
// at its default when the next leaves it out.
TEST_F(PreviewServerTest, ARequestLeavesNothingForTheNext) {
  const httplib::Result plain = Get("/render?center=4,4");
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->status, 200) << plain->body;
  const httplib::Result changed =
      Get("/render?center=4,4&set-color=on&halo-alpha=on&burst=center&intensity=300");
  ASSERT_TRUE(changed);
  ASSERT_EQ(changed->status, 200) << changed->body;
  const httplib::Result again = Get("/render?center=4,4");
  ASSERT_TRUE(again);
  ASSERT_EQ(again->status, 200) << again->body;
  EXPECT_TRUE(again->body == plain->body);
  EXPECT_EQ(again->get_header_value("X-Solvane-Disabled"), "color");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewRenders,
    testing::Values(
        RenderCase{"Defaults", "", {}},
        RenderCase{"ClickedCenter", "center=3.5,12", {"--center", "3.5,12"}},
        RenderCase{"CenterAsPercentages", "center=25%25,50%25", {"--center", "25%,50%"}},
        RenderCase{"EveryControl",
                   "center=10,2&intensity=250.5&ray-length=-20&burst=center&halo-alpha=on&"
                   "set-color=on&color=%23ff8000",
                   {"--center", "10,2", "--intensity", "250.5", "--ray-length", "-20", "--burst",
                    "center", "--halo-alpha", "--set-color", "--color", "#ff8000"}},
        RenderCase{"CheckboxesOff", "halo-alpha=off&set-color=off", {}},
        RenderCase{"DraftQuarter",
                   "center=8,8&resolution=quarter&quality=draft",
                   {"--center", "8,8", "--resolution", "quarter", "--quality", "draft"}},
        RenderCase{"Third",
                   "resolution=third&burst=straight",
                   {"--resolution", "third", "--burst", "straight"}},
        RenderCase{"ScreenedOntoTheLayer",
                   "center=4,4&composite=screen",
                   {"--center", "4,4", "--composite", "screen"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  const char* query;
  // The same value on the render command line, for its message; empty for
  // what only a page can send.
  std::vector<std::string> args;
  const char* message;  // when there is no command-line equivalent
};

class PreviewRefuses : public PreviewServerTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(PreviewRefuses, WithTheCommandLinesMessageAndChangesNothing) {
  const RefusedCase& c = GetParam();
  const httplib::Result before = Get("/render?center=4,4&intensity=300");
  ASSERT_TRUE(before);
  const httplib::Result reply = Get(std::string("/render?") + c.query);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 400);
  if (c.args.empty()) {
    EXPECT_EQ(reply->body, c.message);
  } else {
    const ScratchDir dir;
    const Result command = RenderCommand(dir, Input(), dir / "x.png", c.args);
    EXPECT_EQ(command.status, 2);
    EXPECT_EQ("solvane: " + reply->body + "\n", command.err);
  }
  // Nothing saved, and the next render is as it was before.
  const httplib::Result save =
      Post(std::string("/save?") + c.query, {{"Origin", "http://" + Host()}});
  ASSERT_TRUE(save);
  EXPECT_EQ(save->status, 400);
  EXPECT_EQ(save->body, reply->body);
  EXPECT_EQ(Files(), std::set<std::string>{"layer.png"});
  const httplib::Result after = Get("/render?center=4,4&intensity=300");
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->body == before->body);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewRefuses,
    testing::Values(
        RefusedCase{"SliderAboveRange", "intensity=40000", {"--intensity", "40000"}, ""},
        RefusedCase{"SliderBelowRange", "ray-length=-1000.5", {"--ray-length", "-1000.5"}, ""},
        RefusedCase{"NotANumber", "ray-length=long", {"--ray-length", "long"}, ""},
        RefusedCase{"NotAPoint", "center=3", {"--center", "3"}, ""},
        RefusedCase{"PointBeyondFixed", "center=40000,1", {"--center", "40000,1"}, ""},
        RefusedCase{"PercentBeyondFixed", "center=1,-900000%25", {"--center", "1,-900000%"}, ""},
        RefusedCase{"UnknownChoice", "burst=sideways", {"--burst", "sideways"}, ""},
        RefusedCase{"MalformedColor", "color=%2312345", {"--color", "#12345"}, ""},
        RefusedCase{"UnknownResolution", "resolution=eighth", {"--resolution", "eighth"}, ""},
        RefusedCase{"UnknownQuality", "quality=best", {"--quality", "best"}, ""},
        RefusedCase{"UnknownComposite", "composite=multiply", {"--composite", "multiply"}, ""},
        RefusedCase{"UnknownName", "glow=1", {"--glow", "1"}, ""},
        RefusedCase{
            "CheckboxWord", "halo-alpha=yes", {}, "--halo-alpha: give on or off, not 'yes'"},
        RefusedCase{"Keyframe",
                    "ray-length=20@3",
                    {},
                    "--ray-length: the preview shows one frame; give a value without @FRAME"},
        RefusedCase{
            "CommandLineOption", "depth=16", {}, "--depth is set on the preview's command line"},
        RefusedCase{"ModuleFromThePage",
                    "module=%2Ftmp%2Fother.so",
                    {},
                    "--module is set on the preview's command line"},
        RefusedCase{
            "TwoValues", "intensity=1&intensity=2", {"--intensity", "1", "--intensity", "2"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ForeignCase {
  const char* name;
  bool post;
  httplib::Headers headers;
};

class PreviewForeign : public PreviewServerTest, public testing::WithParamInterface<ForeignCase> {};

// Pages of other sites reach this machine's ports through the browser, under
// names that resolve here.
TEST_P(PreviewForeign, RequestsAreRefusedAndWriteNothing) {
  const ForeignCase& c = GetParam();
  const httplib::Result reply =
      c.post ? Post("/save?center=1,1", c.headers) : Get("/setup", c.headers);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 403);
  EXPECT_EQ(Files(), std::set<std::string>{"layer.png"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewForeign,
    testing::Values(
        ForeignCase{"OtherHost", false, {{"Host", "attacker.example"}}},
        ForeignCase{"OtherPort", false, {{"Host", "127.0.0.1:1"}}},
        ForeignCase{"SaveFromOtherOrigin", true, {{"Origin", "http://attacker.example"}}},
        ForeignCase{"SaveUnderOtherName",
                    true,
                    {{"Host", "rebound.example"}, {"Origin", "http://rebound.example"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewServerTest, ServesThePageItsSetupAndTheInput) {
  const httplib::Result page = Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<title>Solvane preview</title>"), std::string::npos);
  const httplib::Result setup = Get("/setup");
  ASSERT_TRUE(setup);
  EXPECT_NE(setup->body.find("\"width\":16,\"height\":16"), std::string::npos);
  // Generated from the registered records: the slider ranges, the choices
  // and Color registered disabled.
  EXPECT_NE(
      setup->body.find("{\"option\":\"ray-length\",\"label\":\"Ray Length\",\"kind\":"
                       "\"slider\",\"disabled\":false,\"min\":-1000,\"max\":1000,"
                       "\"sliderMin\":-100,\"sliderMax\":100,\"precision\":1,\"default\":50}"),
      std::string::npos)
      << setup->body;
  EXPECT_NE(setup->body.find("\"kind\":\"color\",\"disabled\":true"), std::string::npos);
  const httplib::Result input = Get("/input");
  ASSERT_TRUE(input);
  EXPECT_EQ(input->get_header_value("Content-Type"), "image/png");
  const httplib::Result missing = Get("/elsewhere");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

struct CommandCase {
  const char* name;
  const char* query;
  const char* disabled;  // X-Solvane-Disabled
  const char* frame;     // X-Solvane-Frame
  const char* options;   // the command line after INPUT OUTPUT
};

class PreviewCommandLine : public PreviewServerTest,
                           public testing::WithParamInterface<CommandCase> {};

// The line names the full-resolution render: Center when given, other controls
// when not at their defaults, never one the module shows disabled.
TEST_P(PreviewCommandLine, NamesTheFullResolutionRender) {
  const CommandCase& c = GetParam();
  const httplib::Result reply = Get(std::string("/render?") + c.query);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  EXPECT_EQ(reply->get_header_value("X-Solvane-Disabled"), c.disabled);
  EXPECT_EQ(reply->get_header_value("X-Solvane-Frame"), c.frame);
  // The client decodes the header's percent-encoding.
  const std::string options = *c.options ? std::string(" ") + c.options : "";
  EXPECT_EQ(reply->get_header_value("X-Solvane-Command"),
            cli::ProgramName() + " render " + Input() + " " + Output() + options);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewCommandLine,
    testing::Values(
        CommandCase{"Defaults", "", "color", "1,0,0,16,16", ""},
        CommandCase{"DefaultsNamed",
                    "center=1,2&intensity=100&ray-length=50.0&burst=fade&halo-alpha=off", "color",
                    "1,0,0,16,16", "--center 1,2"},
        CommandCase{"ColorWhileSetColorOff", "center=1,2&color=%23ff0000", "color", "1,0,0,16,16",
                    "--center 1,2"},
        CommandCase{"ColorWithSetColor", "center=1,2&set-color=on&color=%23ff0000", "",
                    "1,0,0,16,16", "--center 1,2 --set-color --color '#ff0000'"},
        CommandCase{"PreviewResolutionLeftOut", "center=5,6&resolution=quarter&quality=draft",
                    "color", "4,0,0,4,4", "--center 5,6 --quality draft"},
        CommandCase{"NegativeLength", "center=1,2&ray-length=-20&burst=straight", "color",
                    "1,0,0,16,16", "--center 1,2 --ray-length -20 --burst straight"},
        CommandCase{"CompositeNamedUnlessReplace", "center=1,2&composite=over", "color",
                    "1,0,0,16,16", "--center 1,2 --composite over"},
        CommandCase{"PercentagesAsGiven", "center=25%25,2", "color", "1,0,0,16,16",
                    "--center 25%,2"},
        CommandCase{"ReplaceLeftOut", "center=1,2&composite=replace", "color", "1,0,0,16,16",
                    "--center 1,2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewServerTest, SaveWritesTheOutputOnlyAndItsLineWritesItAgain) {
  const httplib::Result reply =
      Post("/save?center=3,9&ray-length=30&set-color=on&color=%2380c0ff&resolution=half",
           {{"Origin", "http://" + Host()}});
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  EXPECT_EQ(reply->body, "Saved " + Output());
  EXPECT_EQ(Files(), (std::set<std::string>{"layer.png", "layer-rays.png"}));
  const std::string saved = cli_test::Slurp(Output());
  EXPECT_EQ(cli_test::ReadFile(Output()).header.width, kSize);  // full resolution
  std::filesystem::remove(Output());
  const std::string decoded = reply->get_header_value("X-Solvane-Command");
  // Run by the command itself: in this test the server's program is the test.
  ASSERT_EQ(decoded.rfind(cli::ProgramName() + " render ", 0), 0u) << decoded;
  const std::string pasted = "LSAN_OPTIONS=suppressions=" + cli_test::Quote(CLI_LSAN_SUPPRESSIONS) +
                             " " + cli_test::Quote(SOLVANE_COMMAND) +
                             decoded.substr(cli::ProgramName().size());
  ASSERT_EQ(std::system(pasted.c_str()), 0) << pasted;
  EXPECT_TRUE(cli_test::Slurp(Output()) == saved) << decoded;
}

// /proc/net/tcp lists listening sockets as HEXADDR:HEXPORT with state 0A.
TEST_F(PreviewServerTest, ListensOnTheLoopbackAddressOnly) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::vector<std::string> listening;
  char port[8];
  std::snprintf(port, sizeof port, ":%04X", server_->Port());
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "0A" && local.ends_with(port)) listening.push_back(local);
  }
  EXPECT_EQ(listening, std::vector<std::string>{std::string("0100007F") + port});
  std::ifstream table6("/proc/net/tcp6");
  while (std::getline(table6, line))
    EXPECT_EQ(line.find(std::string(port) + " "), std::string::npos);
}

struct SetupCase {
  const char* name;
  std::vector<std::string> args;  // after INPUT
  const char* message;
};

class PreviewCommandLineRefused : public PreviewServerTest,
                                  public testing::WithParamInterface<SetupCase> {};

TEST_P(PreviewCommandLineRefused, WithAUsageError) {
  const SetupCase& c = GetParam();
  std::vector<std::string> args = {Input()};
  for (const std::string& arg : c.args) args.push_back(arg == "SELF" ? Input() : arg);
  try {
    cli::ParsePreviewCommandLine(args, session_->controls());
    ADD_FAILURE() << "accepted";
  } catch (const cli::CommandError& error) {
    EXPECT_EQ(error.status(), cli::ExitStatus::kUsageError);
    std::string message = c.message;
    if (message == "OUTPUT") message = "--output '" + Input() + "' would overwrite the input file";
    EXPECT_EQ(error.what(), message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewCommandLineRefused,
    testing::Values(
        SetupCase{
            "SecondInput", {"other.png"}, "preview needs one INPUT (see 'solvane preview --help')"},
        SetupCase{"PortTooHigh", {"--port", "65536"}, "--port: give 0 to 65535 (0: any free port)"},
        SetupCase{"Frames", {"--frames", "1-4"}, "unknown option --frames"},
        SetupCase{"SkipExisting", {"--skip-existing"}, "unknown option --skip-existing"},
        SetupCase{"OutputIsInput", {"--output", "SELF"}, "OUTPUT"},
        SetupCase{"OutputSequence",
                  {"--output", "rays.####.png"},
                  "--output: Save writes one image; give a name without a frame number"},
        SetupCase{"Keyframes",
                  {"--ray-length", "10@0", "--ray-length", "90@9"},
                  "--ray-length: the preview shows one frame; give a value without @FRAME"},
        SetupCase{"OutOfRange",
                  {"--intensity", "-1"},
                  "--intensity: -1 is outside Intensity's range 0 to 30000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewServerTest, CommandLineValuesBecomeThePagesFirstValues) {
  const std::vector<std::string> args = {
      Input(),        "--depth", "16",           "--ray-length", "80",
      "--resolution", "half",    "--halo-alpha", "--port",       "0"};
  const cli::PreviewSetup setup = cli::ParsePreviewCommandLine(args, session_->controls());
  EXPECT_EQ(setup.renderOptions, (std::vector<std::string>{"--depth", "16"}));
  EXPECT_EQ(
      setup.initial,
      (cli::PreviewQuery{{"ray-length", "80"}, {"resolution", "half"}, {"halo-alpha", "on"}}));
  EXPECT_EQ(setup.output, Output());
}

// The newest settings win: a preview still waiting gives way to a newer one.
TEST(PreviewQueue, NewerPreviewSupersedesTheWaitingOneButNotSaves) {
  cli::PreviewQueue queue([] {}, [] {});
  std::future<cli::PreviewReply> first = queue.Put({cli::PreviewJobKind::kPreview, {}, {}});
  std::future<cli::PreviewReply> save = queue.Put({cli::PreviewJobKind::kSave, {}, {}});
  std::future<cli::PreviewReply> second = queue.Put({cli::PreviewJobKind::kPreview, {}, {}});
  ASSERT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(first.get().status, 409);
  std::optional<cli::PreviewJob> job = queue.Take();
  ASSERT_TRUE(job);
  EXPECT_EQ(job->kind, cli::PreviewJobKind::kSave);
  job->reply.set_value(cli::TextReply(200, "saved"));
  EXPECT_EQ(save.get().body, "saved");
  job = queue.Take();
  ASSERT_TRUE(job);
  EXPECT_EQ(job->kind, cli::PreviewJobKind::kPreview);
  job->reply.set_value(cli::TextReply(200, "second"));
  EXPECT_EQ(second.get().body, "second");
}

// A newer preview also stops the preview rendering, and only that one: a
// save rendering, or a job taken after it, runs on.
TEST(PreviewQueue, NewerPreviewInterruptsTheRenderingOne) {
  int interrupts = 0, resumes = 0;
  cli::PreviewQueue queue([&] { ++interrupts; }, [&] { ++resumes; });
  std::future<cli::PreviewReply> first = queue.Put({cli::PreviewJobKind::kPreview, {}, {}});
  std::optional<cli::PreviewJob> job = queue.Take();
  EXPECT_EQ(resumes, 1);
  std::future<cli::PreviewReply> second = queue.Put({cli::PreviewJobKind::kPreview, {}, {}});
  std::future<cli::PreviewReply> third = queue.Put({cli::PreviewJobKind::kPreview, {}, {}});
  EXPECT_EQ(interrupts, 1);
  EXPECT_TRUE(queue.Interrupted());
  queue.Finished();
  job->reply.set_value(cli::TextReply(409, "superseded by a newer request"));

  job = queue.Take();
  EXPECT_EQ(resumes, 2);
  EXPECT_FALSE(queue.Interrupted());
  queue.Finished();
  job->reply.set_value(cli::TextReply(200, "third"));
  EXPECT_EQ(third.get().body, "third");

  std::future<cli::PreviewReply> save = queue.Put({cli::PreviewJobKind::kSave, {}, {}});
  job = queue.Take();
  std::future<cli::PreviewReply> fourth = queue.Put({cli::PreviewJobKind::kPreview, {}, {}});
  EXPECT_EQ(interrupts, 1);
  EXPECT_FALSE(queue.Interrupted());
  queue.Finished();
  job->reply.set_value(cli::TextReply(200, "saved"));
  queue.Stop();
  EXPECT_EQ(first.get().status, 409);
  EXPECT_EQ(second.get().status, 409);
  EXPECT_EQ(fourth.get().status, 503);
}

TEST(PreviewQueue, StoppingAnswersWhatWaits) {
  cli::PreviewQueue queue([] {}, [] {});
  std::future<cli::PreviewReply> preview = queue.Put({cli::PreviewJobKind::kPreview, {}, {}});
  std::future<cli::PreviewReply> input = queue.Put({cli::PreviewJobKind::kInput, {}, {}});
  queue.Stop();
  EXPECT_EQ(preview.get().status, 503);
  EXPECT_EQ(input.get().status, 503);
  EXPECT_FALSE(queue.Take());
  EXPECT_EQ(queue.Put({cli::PreviewJobKind::kSave, {}, {}}).get().status, 503);
}

struct QuoteCase {
  const char* name;
  std::vector<std::string> args;
  const char* line;
};

class ShellLine : public testing::TestWithParam<QuoteCase> {};

// Pasted into a shell, the line hands the program its arguments unchanged.
TEST_P(ShellLine, QuotesWhatTheShellWouldChange) {
  const QuoteCase& c = GetParam();
  const std::string line = cli::ShellCommandLine("printf", c.args);
  EXPECT_EQ(line, std::string("printf ") + c.line);
  const ScratchDir dir;
  const std::string out = dir / "out";
  ASSERT_EQ(std::system(("/bin/sh -c " + cli_test::Quote(line) + " >" + out).c_str()), 0);
  std::string expected;
  // printf's format is its first argument; the others it ignores unless asked.
  expected = c.args.empty() ? "" : c.args.front();
  EXPECT_EQ(cli_test::Slurp(out), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellLine,
                         testing::Values(QuoteCase{"Plain", {"/tmp/a-b_c.png"}, "/tmp/a-b_c.png"},
                                         QuoteCase{"Space", {"my shot.png"}, "'my shot.png'"},
                                         QuoteCase{"Hash", {"#ff8000"}, "'#ff8000'"},
                                         QuoteCase{"Quote", {"it's"}, "'it'\\''s'"},
                                         QuoteCase{"Dollar", {"$HOME`x`"}, "'$HOME`x`'"},
                                         QuoteCase{"Glob", {"*.png"}, "'*.png'"},
                                         QuoteCase{"Tilde", {"~x"}, "'~x'"},
                                         QuoteCase{"Empty", {""}, "''"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
