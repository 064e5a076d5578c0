// The preview's server in process: its requests are checked as the command
// line is, with the same messages; its images are the bytes `solvane render`
// writes; Save writes its output and nothing else; only 127.0.0.1 is bound,
// by no other program at once; clients that send slowly hold nothing; a
// changed input is read again, a missing one refused alike everywhere.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "cli_test_support.h"
#include "command_error.h"
#include "effect_session.h"
#include "json_text.h"
#include "preview_answer_stream.h"
#include "preview_gate.h"
#include "preview_listen.h"
#include "preview_queue.h"
#include "preview_request.h"
#include "preview_server.h"

namespace {

using cli_test::Result;
using cli_test::ScratchDir;

// The side of the square test pictures, 16, is written out in expected texts further down
// ("width":16, "1,0,0,16,16", clips of 16x16), so it cannot change alone. TestLayer also relies on
// it: 16 * 15 = 240 fits in a byte, while a column 16 would wrap round to 0.
constexpr int kSize = 16;

// Builds the rows from the top down, four bytes a pixel, 16 * 16 * 4 = 1024 bytes in all. Red
// grows with x and green with y, so no two pixels have the same color and a shifted or flipped
// read changes the picture.
std::vector<std::uint8_t> TestLayer() {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Alpha is 255 inside a disc round (6,7) and 40 elsewhere. The test is on the squared
      // distance: (9,8) gives 9 + 1 = 10 and is inside, (9,9) gives 9 + 4 = 13 and is outside.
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
  // googletest runs this once for each suite whose fixture derives from this class, the
  // parameterized ones included, so each of them gets a new directory, session and server in the
  // same static members. The order matters: the setup is parsed against the session's controls,
  // and the server is built from both.
  static void SetUpTestSuite() {
    // The process id keeps two runs of the test program at the same time out of each other's
    // directory.
    directory_ = std::filesystem::temp_directory_path() /
                 ("solvane-preview-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    cli_test::WriteFile(Input(), kSize, kSize, TestLayer());
    session_ = new cli::EffectSession(SOLVANE_MODULE);
    const std::vector<std::string> args = {Input()};
    setup_ = new cli::PreviewSetup(cli::ParsePreviewCommandLine(args, session_->controls()));
    server_ = new cli::PreviewServer(*session_, *setup_);
  }
  // Deletes in the reverse order of making, so that the server is gone before the session and
  // setup it was given, and the directory goes last, when nothing serves from it any more.
  static void TearDownTestSuite() {
    delete server_;
    delete setup_;
    delete session_;
    std::filesystem::remove_all(directory_);
  }
  // Runs after each test, so that a saved image does not show up in the next test's Files().
  // Removing a file that does not exist is no error here; the call then just returns false.
  void TearDown() override { std::filesystem::remove(Output()); }

  static std::string Input() { return (directory_ / "layer.png").string(); }
  // The suite's command line gives no --output, so this is the name the parser derives from INPUT:
  // layer.png becomes layer-rays.png beside it.
  static std::string Output() { return (directory_ / "layer-rays.png").string(); }
  // The port is asked of the running server, as the suite's command line names none. Requests that
  // must pass the origin check build their Origin from this.
  static std::string Host() { return "127.0.0.1:" + std::to_string(server_->Port()); }

  // Connects anew for each request. The result is false when no reply came, so callers assert on
  // it before they look at the status or the body. A Host among `headers` is sent in place of the
  // client's own, which is how the foreign requests below are made.
  static httplib::Result Get(const std::string& path, httplib::Headers headers = {}) {
    httplib::Client client("127.0.0.1", server_->Port());
    return client.Get(path, headers);
  }
  // Sends an empty body: the settings of a save travel in the query of `path`, just as those of a
  // render do.
  static httplib::Result Post(const std::string& path, httplib::Headers headers = {}) {
    httplib::Client client("127.0.0.1", server_->Port());
    return client.Post(path, headers, "", "text/plain");
  }

  // A set, since a directory lists its entries in no fixed order; tests compare it whole, so one
  // unexpected file is enough to fail them.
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
  // Puts the fixed words before the options: {"--center", "4,4"} becomes render INPUT OUTPUT
  // --center 4,4.
  args.insert(args.begin(), {"render", input, output});
  return cli_test::Run(dir, args);
}

// One render described twice, as a page asks for it and as the command line does. The query is
// percent-encoded: %25 stands for a percent sign and %23 for '#'.
struct RenderCase {
  const char* name;
  const char* query;
  std::vector<std::string> args;  // the same render on the command line
};

class PreviewRenders : public PreviewServerTest, public testing::WithParamInterface<RenderCase> {};

// Compares whole PNG files, so a difference in encoding fails as much as one in the pixels. The
// comparison is wrapped in EXPECT_TRUE, which keeps binary data out of the failure message.
TEST_P(PreviewRenders, AreTheBytesTheCommandWrites) {
  const RenderCase& c = GetParam();
  const httplib::Result reply = Get(std::string("/render?") + c.query);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  EXPECT_EQ(reply->get_header_value("Content-Type"), "image/png");
  // The expected image goes to a directory of its own, as the suite's directory is compared file
  // by file in other tests.
  const ScratchDir dir;
  const Result rendered = RenderCommand(dir, Input(), dir / "expected.png", c.args);
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_TRUE(cli_test::Slurp(dir / "expected.png") == reply->body);
}

// Each request stands alone: what an earlier one switched on or set is back
// at its default when the next leaves it out.
TEST_F(PreviewServerTest, ARequestLeavesNothingForTheNext) {
  // The same request is made before and after one that moves four other controls; the two replies
  // must be the same bytes, which they would not be if a value stayed behind in the shared
  // session.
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
  // Color is disabled while Set Color is off, so its name in this header shows that the
  // set-color=on of the middle request is no longer in force.
  EXPECT_EQ(again->get_header_value("X-Solvane-Disabled"), "color");
}

// Some rows give the command fewer options than the query has values: a checkbox sent as off
// equals a flag left out, and threshold=0 equals no threshold. Defaults sends an empty query and
// so leaves even the Center to its default.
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
        // One frame shown, frame 0: before the first keyframe its value holds.
        RenderCase{"KeyframesAtFrameZero",
                   "ray-length=20@3&ray-length=90@9",
                   {"--ray-length", "20@3", "--ray-length", "90@9"}},
        RenderCase{"ScreenedOntoTheLayer",
                   "center=4,4&composite=screen",
                   {"--center", "4,4", "--composite", "screen"}},
        RenderCase{"ThresholdedAndScreened",
                   "center=4,4&threshold=0.5&composite=screen",
                   {"--center", "4,4", "--threshold", "0.5", "--composite", "screen"}},
        RenderCase{"ThresholdZero", "center=4,4&threshold=0", {"--center", "4,4"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A row has either `args` or `message`. With `args`, the expected text is taken from a real run of
// the command, so that it cannot drift from what the command says; `message` is then left empty
// and not looked at.
struct RefusedCase {
  const char* name;
  const char* query;
  // The same value on the render command line, for its message; empty for
  // what only a page can send.
  std::vector<std::string> args;
  const char* message;  // when there is no command-line equivalent
};

class PreviewRefuses : public PreviewServerTest, public testing::WithParamInterface<RefusedCase> {};

// Sends the bad value to both /render and /save and expects one and the same message, then renders
// again to see that the refused values reached nothing that lasts.
TEST_P(PreviewRefuses, WithTheCommandLinesMessageAndChangesNothing) {
  const RefusedCase& c = GetParam();
  // The baseline sets an intensity of its own, so that a refused value left in the session would
  // have something to disturb.
  const httplib::Result before = Get("/render?center=4,4&intensity=300");
  ASSERT_TRUE(before);
  const httplib::Result reply = Get(std::string("/render?") + c.query);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 400);
  // An empty `args` marks a value the command line cannot express, and the text is then compared
  // with the row's own message.
  if (c.args.empty()) {
    EXPECT_EQ(reply->body, c.message);
  } else {
    const ScratchDir dir;
    const Result command = RenderCommand(dir, Input(), dir / "x.png", c.args);
    EXPECT_EQ(command.status, 2);
    // The command prints the message as a line with its program name before it; the server's body
    // is the bare message. Both are usage errors: exit status 2 there, HTTP 400 here.
    EXPECT_EQ("solvane: " + reply->body + "\n", command.err);
  }
  // Nothing saved, and the next render is as it was before.
  const httplib::Result save =
      Post(std::string("/save?") + c.query, {{"Origin", "http://" + Host()}});
  ASSERT_TRUE(save);
  // The request carries the server's own Origin, so a refusal here is about the value (400) and
  // not about where the request came from (403).
  EXPECT_EQ(save->status, 400);
  EXPECT_EQ(save->body, reply->body);
  EXPECT_EQ(Files(), std::set<std::string>{"layer.png"});
  const httplib::Result after = Get("/render?center=4,4&intensity=300");
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->body == before->body);
}

// The rows without arguments cover names a page may send but the preview leaves to its own command
// line, such as depth, module and frames, besides a checkbox word other than on or off, a frame
// other than 0 of a still, and a value with no name before it.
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
        RefusedCase{"ThresholdAboveOne", "threshold=2", {"--threshold", "2"}, ""},
        RefusedCase{"UnknownName", "glow=1", {"--glow", "1"}, ""},
        RefusedCase{
            "CheckboxWord", "halo-alpha=yes", {}, "--halo-alpha: give on or off, not 'yes'"},
        RefusedCase{"KeyedTwice",
                    "ray-length=20@3&ray-length=30@3",
                    {"--ray-length", "20@3", "--ray-length", "30@3"},
                    ""},
        RefusedCase{"FrameOfAStill",
                    "frame=2",
                    {},
                    "frame: the preview shows frame 0 only (give --frames on its command line)"},
        RefusedCase{
            "CommandLineOption", "depth=16", {}, "--depth is set on the preview's command line"},
        RefusedCase{"ModuleFromThePage",
                    "module=%2Ftmp%2Fother.so",
                    {},
                    "--module is set on the preview's command line"},
        RefusedCase{
            "TwoValues", "intensity=1&intensity=2", {"--intensity", "1", "--intensity", "2"}, ""},
        RefusedCase{"FramesFromThePage",
                    "frames=1-5",
                    {},
                    "--frames is set on the preview's command line; the page's frame is frame=N"},
        RefusedCase{
            "SkipExisting", "skip-existing=", {}, "--skip-existing is not taken by the preview"},
        RefusedCase{"EmptyName", "=5", {}, "a value without an option name: give NAME=VALUE"}),
    [](const auto& info) { return std::string(info.param.name); });

// With `post` the case is a save, otherwise a plain read of /setup; `headers` holds what the
// request claims about its host and origin.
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
  // The save's settings are valid ones, so the 403 can come only from the headers. /setup is tried
  // as well because reading is refused to a foreign Host too, not just writing.
  const httplib::Result reply =
      c.post ? Post("/save?center=1,1", c.headers) : Get("/setup", c.headers);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 403);
  EXPECT_EQ(Files(), std::set<std::string>{"layer.png"});
}

// OtherPort has the right address with the wrong port, so the port counts as part of the name. In
// SaveUnderOtherName, Host and Origin agree with each other, and comparing just those two would
// let the save through; the name itself must be the server's.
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

// Looks for fragments of the JSON and not for the whole text, so that other controls may be added
// without touching this test. The fragments do fix the order of the keys within one control.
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
  // The page learns from this that Color starts greyed out; a render reports the same by name in
  // X-Solvane-Disabled.
  EXPECT_NE(setup->body.find("\"kind\":\"color\",\"disabled\":true"), std::string::npos);
  // The threshold, a slider of the page's own beside the controls.
  EXPECT_NE(setup->body.find("\"threshold\":{\"option\":\"threshold\",\"label\":\"Threshold\","
                             "\"kind\":\"slider\",\"disabled\":false,\"min\":0,\"max\":1,"
                             "\"sliderMin\":0,\"sliderMax\":1,\"precision\":3,\"default\":0}"),
            std::string::npos)
      << setup->body;
  const httplib::Result input = Get("/input");
  ASSERT_TRUE(input);
  EXPECT_EQ(input->get_header_value("Content-Type"), "image/png");
  // A path the server does not know is a plain 404, distinct from the 403 of a foreign request and
  // the 400 of a bad value.
  const httplib::Result missing = Get("/elsewhere");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

// What the reply headers must say about one query. The `options` part is empty when everything is
// at its default, and the expected line then ends after OUTPUT without a trailing space.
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
  // At full resolution the header is 1,0,0,16,16. At a quarter it is 4,0,0,4,4: the divisor comes
  // first, and 16 / 4 = 4 gives the two sizes at the end.
  EXPECT_EQ(reply->get_header_value("X-Solvane-Frame"), c.frame);
  // The client decodes the header's percent-encoding.
  const std::string options = *c.options ? std::string(" ") + c.options : "";
  // The line starts with the name of the running program, which is the test itself here, so
  // ProgramName() is asked and no fixed name is written down.
  EXPECT_EQ(reply->get_header_value("X-Solvane-Command"),
            cli::ProgramName() + " render " + Input() + " " + Output() + options);
}

// Values are compared with the defaults as numbers: ray-length=50.0 counts as the default 50 and
// is left out. The resolution is dropped as a matter of the preview alone, while the quality stays
// because it changes the full render. Percentages are repeated as given, not turned into pixels,
// and a color is quoted because of its '#'.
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
                    "--center 1,2"},
        CommandCase{"ThresholdNamedAboveZero", "center=1,2&threshold=0.25&composite=screen",
                    "color", "1,0,0,16,16", "--center 1,2 --composite screen --threshold 0.25"},
        CommandCase{"ThresholdZeroLeftOut", "center=1,2&threshold=0", "color", "1,0,0,16,16",
                    "--center 1,2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewServerTest, SaveWritesTheOutputOnlyAndItsLineWritesItAgain) {
  // Asks for half resolution on purpose: the saved file must come out 16 pixels wide all the same.
  // The Origin is the server's own, without which a save is refused.
  const httplib::Result reply =
      Post("/save?center=3,9&ray-length=30&set-color=on&color=%2380c0ff&resolution=half",
           {{"Origin", "http://" + Host()}});
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  EXPECT_EQ(reply->body, "Saved " + Output());
  // The exact listing shows that no temporary or partial file is left beside the output.
  EXPECT_EQ(Files(), (std::set<std::string>{"layer.png", "layer-rays.png"}));
  const std::string saved = cli_test::Slurp(Output());
  EXPECT_EQ(cli_test::ReadFile(Output()).header.width, kSize);  // full resolution
  // Removed so that the file compared at the end can only be the one the pasted line wrote, and
  // not the one Save left there.
  std::filesystem::remove(Output());
  const std::string decoded = reply->get_header_value("X-Solvane-Command");
  // Run by the command itself: in this test the server's program is the test.
  ASSERT_EQ(decoded.rfind(cli::ProgramName() + " render ", 0), 0u) << decoded;
  // Keeps everything after the program name exactly as the header gave it, quoting included, and
  // puts the real command in front. The LSAN_OPTIONS assignment applies to that one command and
  // names the leak checker's suppressions file.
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
  // Builds the port as the table writes it, four upper-case hexadecimal digits after a colon: port
  // 8080 gives ":1F90". That is five characters and the terminator, within the eight of the
  // buffer.
  std::snprintf(port, sizeof port, ":%04X", server_->Port());
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    // The table's heading line needs no special case: its fourth word is not 0A, so it falls out
    // here. The same goes for connections of earlier requests, which are in other states.
    if (state == "0A" && local.ends_with(port)) listening.push_back(local);
  }
  EXPECT_EQ(listening, std::vector<std::string>{std::string("0100007F") + port});
  // Both address columns end in a space after the port, so the port may occur in neither. On a
  // system without IPv6 the file does not open and the loop runs no checks.
  std::ifstream table6("/proc/net/tcp6");
  while (std::getline(table6, line))
    EXPECT_EQ(line.find(std::string(port) + " "), std::string::npos);
}

// In `args` the word SELF stands for the input's path, and the message OUTPUT for a text with that
// path in it. Both are filled in by the test, because the path holds the process id and is not
// known when the table is built.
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
  // The input always comes first, so SecondInput really gives two inputs, and SELF turns into an
  // output equal to the input.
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

// In FrameBeyondTheClock one frame lasts 10000 seconds, so frame 2000000000 would begin 2 * 10^13
// seconds in, which the parser must refuse before anything is rendered. For the port, 65535 is the
// highest allowed and 0 asks for any free one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewCommandLineRefused,
    testing::Values(
        SetupCase{
            "SecondInput", {"other.png"}, "preview needs one INPUT (see 'solvane preview --help')"},
        SetupCase{"PortTooHigh", {"--port", "65536"}, "--port: give 0 to 65535 (0: any free port)"},
        SetupCase{"FramesBackwards", {"--frames", "4-1"}, "--frames: '4-1' ends before it begins"},
        SetupCase{"SkipExisting", {"--skip-existing"}, "unknown option --skip-existing"},
        SetupCase{"OutputIsInput", {"--output", "SELF"}, "OUTPUT"},
        SetupCase{"OutputSequenceWithoutFrames",
                  {"--output", "/tmp/rays.####.png"},
                  "'/tmp/rays.####.png' is a frame pattern: give the frames with --frames "
                  "FIRST-LAST"},
        SetupCase{"FrameBeyondTheClock",
                  {"--frames", "0-2000000000", "--fps", "1/10000"},
                  "frame 2000000000 lies beyond the host's clock at this --fps"},
        SetupCase{"OutOfRange",
                  {"--intensity", "-1"},
                  "--intensity: -1 is outside Intensity's range 0 to 30000"}),
    [](const auto& info) { return std::string(info.param.name); });

// Shows how the parser divides a command line: what the page cannot change goes into
// renderOptions, and what it can change becomes its first values.
TEST_F(PreviewServerTest, CommandLineValuesBecomeThePagesFirstValues) {
  const std::vector<std::string> args = {
      Input(),        "--depth", "16", "--ray-length", "80", "--resolution", "half",
      "--halo-alpha", "--port",  "0",  "--threshold",  "0.3"};
  const cli::PreviewSetup setup = cli::ParsePreviewCommandLine(args, session_->controls());
  EXPECT_EQ(setup.renderOptions, (std::vector<std::string>{"--depth", "16"}));
  // The values keep the order of the command line. A flag without a value, --halo-alpha, becomes
  // "on", the word a page would send for it; --port turns up in neither list.
  EXPECT_EQ(setup.initial, (cli::PreviewQuery{{"ray-length", "80"},
                                              {"resolution", "half"},
                                              {"halo-alpha", "on"},
                                              {"threshold", "0.3"}}));
  EXPECT_EQ(setup.output, Output());
}

// A preview of a sequence, or of a still with keyframes, started per test
// from its command line on a session of the suite's own; the frames of
// shot.####.png (1 to 3) differ, so that each render shows which it read.
class PreviewFramesTest : public testing::Test {
 protected:
  // Makes the inputs shared by the tests of the suite: three numbered images, one still and a clip
  // of six frames. The server is not made here, since each test starts its own with its own
  // options.
  static void SetUpTestSuite() {
    directory_ = std::filesystem::temp_directory_path() /
                 ("solvane-preview-frames-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    for (int frame = 1; frame <= 3; ++frame) {
      std::vector<std::uint8_t> rgba = TestLayer();
      // Starts at byte 2 and steps by four, so it touches the blue of each pixel alone: 60, 120
      // and 180 in frames 1, 2 and 3. A render from the wrong file therefore has other bytes.
      for (std::size_t i = 2; i < rgba.size(); i += 4)
        rgba[i] = static_cast<std::uint8_t>(60 * frame);
      cli_test::WriteFile(Path("shot.000" + std::to_string(frame) + ".png"), kSize, kSize, rgba);
    }
    cli_test::WriteFile(Path("still.png"), kSize, kSize, TestLayer());
    // Six frames of a moving picture, losslessly.
    const std::string video =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=16x16:r=24 "
        "-frames:v 6 -c:v ffv1 -pix_fmt rgba " +
        cli_test::Quote(Path("clip.mkv"));
    ASSERT_EQ(std::system(video.c_str()), 0);
    session_ = new cli::EffectSession(SOLVANE_MODULE);
  }
  static void TearDownTestSuite() {
    delete session_;
    std::filesystem::remove_all(directory_);
  }
  // The server is stopped before its files are cleared away. What stays is what the suite's setup
  // made.
  void TearDown() override {
    server_.reset();
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      const std::string name = entry.path().filename().string();
      // The dot in "shot." matters: shot.0001.png is an input and stays, while shot-rays.0001.png
      // is a test's output and goes.
      if (name != "still.png" && name != "clip.mkv" && !name.starts_with("shot.")) {
        std::filesystem::remove(entry.path());
      }
    }
  }

  static std::string Path(const std::string& name) { return (directory_ / name).string(); }

  // Parses a preview command line as the program would and serves it. A refused command line
  // throws out of here before any server is made, which one test below relies on.
  void Start(std::vector<std::string> args) {
    for (std::string& arg : args) {
      // Short names are taken to lie in the suite's directory. A name that is a full path already
      // is left as it is, since joining a directory with an absolute path gives that path; so
      // tests may pass Path("rays.mkv") too.
      if (arg.ends_with(".png") || arg.ends_with(".mkv")) arg = Path(arg);
    }
    // Parsed into the member and not into a local, so that the setup given to the server lives as
    // long as the server does.
    setup_ = cli::ParsePreviewCommandLine(args, session_->controls());
    server_ = std::make_unique<cli::PreviewServer>(*session_, setup_);
  }
  httplib::Result Get(const std::string& path) const {
    httplib::Client client("127.0.0.1", server_->Port());
    return client.Get(path);
  }
  // Adds the Origin that a page of this very server would send, as a save without a matching one
  // is refused. The port is new for each test, so the Origin is built each time.
  httplib::Result Save(const std::string& query) const {
    httplib::Client client("127.0.0.1", server_->Port());
    const std::string host = "http://127.0.0.1:" + std::to_string(server_->Port());
    return client.Post("/save?" + query, {{"Origin", host}}, "", "text/plain");
  }

  // The preview's frame `frame` of the video `clip` with the Center at 4,5,
  // checked to be the bytes `solvane render` writes of that frame.
  httplib::Result ExpectTheCommandsFrame(const std::string& clip, int frame) const {
    httplib::Result reply = Get("/render?center=4,5&frame=" + std::to_string(frame));
    // Uses ADD_FAILURE and a return, because googletest's ASSERT macros work only in functions
    // that return nothing. The reply is handed back even then, and callers check it before they
    // use its headers.
    if (!reply || reply->status != 200) {
      ADD_FAILURE() << clip << " frame " << frame << ": " << (reply ? reply->body : "no reply");
      return reply;
    }
    const ScratchDir dir;
    // The command gets the frame as --frames N and an output that is one image, so both sides
    // produce a single picture of the same frame and time.
    const Result rendered = RenderCommand(
        dir, {clip, "expected.png", "--frames", std::to_string(frame), "--center", "4,5"});
    EXPECT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_TRUE(cli_test::Slurp(dir / "expected.png") == reply->body) << clip << " frame " << frame;
    return reply;
  }

  // `solvane render` with INPUT and OUTPUT names in the suite's directory.
  static Result RenderCommand(const ScratchDir& dir, std::vector<std::string> args) {
    for (std::string& arg : args) {
      if (arg.ends_with(".png") || arg.ends_with(".mkv")) {
        // Names that begin with "expected" go to the test's scratch directory and the others to
        // the suite's, so the command's results never mix with what the preview saves.
        arg = arg.starts_with("expected") ? dir / arg : Path(arg);
      }
    }
    args.insert(args.begin(), "render");
    return cli_test::Run(dir, args);
  }

  // The directory and session are shared by the tests of a suite, while the setup and server
  // belong to one test object.
  static inline std::filesystem::path directory_;
  static inline cli::EffectSession* session_ = nullptr;
  // Declared before server_, so that it is destroyed after it, even when TearDown did not reset
  // the server.
  cli::PreviewSetup setup_;
  std::unique_ptr<cli::PreviewServer> server_;
};

// What ffmpeg writes of INPUT (its options and -i): its pictures as RGBA
// rows, or with `as` its audio (e.g. "-map 0:a -f s16le").
std::string Decoded(const std::string& input, const std::string& as = "-f rawvideo -pix_fmt rgba") {
  // The final "-" makes ffmpeg write to its standard output, which the pipe carries here. `input`
  // goes into a shell command as it stands, so callers quote the paths in it.
  std::FILE* pipe = popen(("ffmpeg -nostdin -v error " + input + " " + as + " -").c_str(), "r");
  std::string bytes;
  char buffer[4096];
  // Stops at the end of the output, and does not start when the pipe could not be opened. The
  // result is then empty, as it is when ffmpeg decodes nothing, so a caller has to check for that
  // before it compares two results.
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    bytes.append(buffer, n);
  }
  if (pipe) pclose(pipe);
  return bytes;
}

// Ray Length runs from 20 at frame 1 to 80 at frame 3, so frame 2 lies halfway: 20 + (80 - 20) * 1
// / 2 = 50. The tests below count on that 50.
const std::vector<std::string> kKeyframes = {"--ray-length", "20@1",  "--ray-length",
                                             "80@3",         "--fps", "24"};

// Takes the first list by value and returns it lengthened, so the shared kKeyframes can be
// appended to many command lines without being changed.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The `query` is sent to a preview of frames 1 to 3 with kKeyframes; `args` must render the same
// picture into expected.png.
struct FrameCase {
  const char* name;
  const char* query;
  std::vector<std::string> args;  // `solvane render` of the same frame
};

class PreviewFrames : public PreviewFramesTest, public testing::WithParamInterface<FrameCase> {};

// Each frame's file, time and keyframed values, as the render command gives
// that frame; a control moved on the page holds one value.
TEST_P(PreviewFrames, AreTheBytesTheCommandWritesOfThatFrame) {
  const FrameCase& c = GetParam();
  // The preview starts with keyframes on its own command line. A query still repeats them, since a
  // request carries all its values and takes none from the start values.
  Start(Joined({"shot.####.png", "--frames", "1-3"}, kKeyframes));
  const httplib::Result reply = Get(std::string("/render?") + c.query);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  const ScratchDir dir;
  const Result rendered = RenderCommand(dir, c.args);
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_TRUE(cli_test::Slurp(dir / "expected.png") == reply->body);
}

// FirstUnlessAsked names no frame and gets frame 1, the first of the range, not 0. Middle and
// MovedOnThePage give the command one numbered file and a fixed value, yet keep --frames 2 and
// --fps 24, so that the frame's time is the same as in the sequence.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewFrames,
    testing::Values(
        FrameCase{"FirstUnlessAsked", "ray-length=20@1&ray-length=80@3",
                  Joined({"shot.####.png", "expected.png", "--frames", "1"}, kKeyframes)},
        FrameCase{"Last", "ray-length=20@1&ray-length=80@3&frame=3",
                  Joined({"shot.####.png", "expected.png", "--frames", "3"}, kKeyframes)},
        // Halfway between the keyframes: the value 50 on that frame's file.
        FrameCase{"Middle",
                  "ray-length=20@1&ray-length=80@3&frame=2",
                  {"shot.0002.png", "expected.png", "--frames", "2", "--fps", "24", "--ray-length",
                   "50"}},
        FrameCase{"MovedOnThePage",
                  "ray-length=30&frame=2&resolution=half",
                  {"shot.0002.png", "expected.png", "--frames", "2", "--fps", "24", "--ray-length",
                   "30", "--resolution", "half"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewFramesTest, SaveOfASequenceWritesEveryFrameAsTheCommandDoes) {
  Start(Joined({"shot.####.png", "--frames", "1-3"}, kKeyframes));
  // Without --output the name is derived from the pattern, with "-rays" put before the frame field
  // so that the result is a pattern again.
  EXPECT_EQ(setup_.output, Path("shot-rays.####.png"));
  // Frame 2 and half resolution say what is shown on the page. Neither may limit the save, which
  // covers frames 1 to 3 at full size, and neither appears in the command line expected below.
  const std::string query = "center=4,5&ray-length=20@1&ray-length=80@3&frame=2&resolution=half";
  // '#' is quoted, as a shell might read it otherwise.
  const std::string line = cli::ProgramName() + " render '" + Path("shot.####.png") + "' '" +
                           Path("shot-rays.####.png") + "'" +
                           " --fps 24 --frames 1-3 --center 4,5 --ray-length 20@1 "
                           "--ray-length 80@3";
  const httplib::Result shown = Get("/render?" + query);
  ASSERT_TRUE(shown);
  // The render and the save report the same line, so what a user copies while looking at a frame
  // is what Save does.
  EXPECT_EQ(shown->get_header_value("X-Solvane-Command"), line);
  // Halfway between the keyframes; the Center given holds one value.
  EXPECT_EQ(shown->get_header_value("X-Solvane-Animated"), "{\"ray-length\":50}");
  const httplib::Result saved = Save(query);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  EXPECT_EQ(saved->body, "Saved frames 1-3 to " + Path("shot-rays.####.png"));
  EXPECT_EQ(saved->get_header_value("X-Solvane-Command"), line);
  const ScratchDir dir;
  const Result rendered = RenderCommand(
      dir, Joined({"shot.####.png", "expected.####.png", "--frames", "1-3", "--center", "4,5"},
                  kKeyframes));
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  // Each frame is compared with its own expected file, so frames that are swapped or written twice
  // are noticed; the inputs differ in blue for this reason.
  for (const char* frame : {"1", "2", "3"}) {
    const std::string name = std::string("shot-rays.000") + frame + ".png";
    EXPECT_TRUE(cli_test::Slurp(Path(name)) ==
                cli_test::Slurp(dir / (std::string("expected.000") + frame + ".png")))
        << name;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("shot-rays.0004.png")));
}

// Save into a video writes every frame into it, the frames the command
// writes as PNG.
TEST_F(PreviewFramesTest, SaveIntoAVideoWritesEveryFrame) {
  // The output's extension makes this save a video although the input is a row of images. The full
  // path passes through Start unchanged.
  Start(Joined({"shot.####.png", "--frames", "1-3", "--output", Path("rays.mkv")}, kKeyframes));
  const std::string query = "center=4,5&ray-length=20@1&ray-length=80@3&frame=2";
  const httplib::Result saved = Save(query);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  EXPECT_EQ(saved->body, "Saved frames 1-3 to " + Path("rays.mkv"));
  const ScratchDir dir;
  const Result rendered = RenderCommand(
      dir, Joined({"shot.####.png", "expected.####.png", "--frames", "1-3", "--center", "4,5"},
                  kKeyframes));
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  const std::string video = Decoded("-i " + cli_test::Quote(Path("rays.mkv")));
  // An empty result means there is nothing to compare, so the test is skipped here before the
  // checks on size and content.
  if (video.empty()) GTEST_SKIP() << "no ffmpeg to decode the video";
  // Three frames of 16 x 16 pixels at four bytes each: 1024 * 3 = 3072 bytes. A frame too many or
  // too few shows up here before the content is compared.
  EXPECT_EQ(video.size(), static_cast<std::size_t>(kSize) * kSize * 4 * 3);
  // Decodes the command's images to the same raw form, so the pixels are compared and not the
  // containers. The numbering starts at 1, as the first file is expected.0001.png.
  EXPECT_TRUE(video == Decoded("-start_number 1 -i " + cli_test::Quote(dir / "expected.%04d.png")));
}

// Keyframes on a still, of a control or of the threshold: the slider spans
// them, the frame shown is the command's render of it with the value there,
// and Save writes it as one image, as its line says, keyframes and all.
struct StillKeysCase {
  const char* name;
  const char* option;
  // Written without the frame; the test adds "@0" and "@8" to make the two keyframes.
  const char *first, *last;  // keyframes at frames 0 and 8
  const char* frame;         // the frame shown
  const char* value;         // between the keyframes there
};
// googletest finds this by the type of its argument and prints the row's name with it, in place of
// a dump of the struct's bytes, which are mostly pointers.
void PrintTo(const StillKeysCase& row, std::ostream* os) { *os << row.name; }

class StillKeyframes : public PreviewFramesTest,
                       public testing::WithParamInterface<StillKeysCase> {};

TEST_P(StillKeyframes, ShowAndSaveTheFrameAsTheCommandRendersIt) {
  const StillKeysCase& c = GetParam();
  const std::string option = c.option, flag = "--" + option;
  const std::string first = std::string(c.first) + "@0", last = std::string(c.last) + "@8";
  // No --frames is given, so the range of the slider has to come from the keyframes themselves.
  Start({"still.png", flag, first, flag, last});
  // Asserted, not just expected, because the next lines look inside the optional value.
  ASSERT_TRUE(setup_.frames);
  EXPECT_EQ(setup_.frames->first, 0);
  EXPECT_EQ(setup_.frames->last, 8);
  const httplib::Result json = Get("/setup");
  ASSERT_TRUE(json);
  EXPECT_NE(json->body.find("\"output\":" + cli::JsonString(Path("still-rays.png")) +
                            ",\"frames\":[0,8]"),
            std::string::npos)
      << json->body;
  const std::string quoted = cli::JsonString(option);
  EXPECT_NE(
      json->body.find("\"initial\":[[" + quoted + "," + cli::JsonString(first) + "],[" + quoted +
                      "," + cli::JsonString(last) + "]],\"keyframed\":[" + quoted + "]"),
      std::string::npos)
      << json->body;
  // Sends both keyframes again together with the frame, as the request must hold all that the
  // render needs.
  const std::string query =
      "center=4,5&" + option + "=" + first + "&" + option + "=" + last + "&frame=" + c.frame;
  const httplib::Result shown = Get("/render?" + query);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->status, 200) << shown->body;
  // Reports the value in force at the shown frame, written as a plain number, so the page can show
  // it beside a control that is keyed.
  EXPECT_EQ(shown->get_header_value("X-Solvane-Animated"),
            "{" + quoted + ":" + std::string(c.value) + "}");
  const ScratchDir dir;
  // The command gets the value between the keyframes as a fixed one, so the preview's own
  // interpolation is checked against a number worked out by hand.
  const Result rendered = RenderCommand(
      dir, {"still.png", "expected.png", "--frames", c.frame, "--center", "4,5", flag, c.value});
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_TRUE(cli_test::Slurp(dir / "expected.png") == shown->body);
  const httplib::Result saved = Save(query);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  EXPECT_EQ(saved->body, "Saved " + Path("still-rays.png"));
  // Here the line does name the frame shown: the output is one image, so without --frames the
  // command could not tell which point between the keyframes is meant.
  EXPECT_EQ(saved->get_header_value("X-Solvane-Command"),
            cli::ProgramName() + " render " + Path("still.png") + " " + Path("still-rays.png") +
                " --frames " + c.frame + " --center 4,5 " + flag + " " + first + " " + flag + " " +
                last);
  EXPECT_TRUE(cli_test::Slurp(Path("still-rays.png")) == cli_test::Slurp(dir / "expected.png"));
}

// For the Ray Length, frame 6 of 0 to 8 gives 20 + 60 * 6 / 8 = 65. For the threshold, frame 4
// gives 0.25 + 0.5 * 4 / 8 = 0.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, StillKeyframes,
    testing::Values(StillKeysCase{"RayLength", "ray-length", "20", "80", "6", "65"},
                    StillKeysCase{"Threshold", "threshold", "0.25", "0.75", "4", "0.5"}),
    [](const auto& info) { return std::string(info.param.name); });

// A video's frames are the page's, each the frame the command renders, and
// Save writes the one shown.
TEST_F(PreviewFramesTest, AVideosFrameIsTheFrameTheCommandRenders) {
  Start({"clip.mkv", "--center", "4,5", "--output", "clip-rays.png"});
  // The command line names no frames, so the range comes from the clip: six frames, counted from
  // 0, make 0 to 5.
  ASSERT_TRUE(setup_.frames);
  EXPECT_EQ(setup_.frames->first, 0);
  EXPECT_EQ(setup_.frames->last, 5);
  // Goes forward, back and forward again. Frame 1 after 3 needs the decoder to go back, and frame
  // 3 must come out the same the second time.
  for (const int frame : {3, 1, 3}) ExpectTheCommandsFrame("clip.mkv", frame);
  // Saves a frame that was not shown before. The output is a PNG, so one frame is written and not
  // the whole clip.
  const httplib::Result saved = Save("center=4,5&frame=4");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  EXPECT_EQ(saved->body, "Saved " + Path("clip-rays.png"));
  const ScratchDir dir;
  const Result rendered =
      RenderCommand(dir, {"clip.mkv", "expected.png", "--frames", "4", "--center", "4,5"});
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_TRUE(cli_test::Slurp(Path("clip-rays.png")) == cli_test::Slurp(dir / "expected.png"));
}

// Six frames of 16x16 from ffmpeg's source `source` (with its options)
// into `name` in the suite's directory, with `more` (an audio input and
// codec, say).
void MakeClip(const std::string& name, const std::string& source, const std::string& more = "") {
  // Appends the size and rate to the source's name, so "testsrc2" becomes testsrc2=s=16x16:r=24.
  // The extra arguments stand after the first input and before the output's options, where a
  // second input with its codec has to be.
  const std::string made = "ffmpeg -nostdin -v error -y -f lavfi -i " + source + "=s=16x16:r=24 " +
                           more + " -frames:v 6 -c:v ffv1 -pix_fmt rgba " + cli_test::Quote(name);
  ASSERT_EQ(std::system(made.c_str()), 0) << made;
}

// A clip rewritten in place while the preview runs is opened again before
// its next frame, new or shown before, and Save writes the new clip: no
// frame comes through the decoder of the old one.
TEST_F(PreviewFramesTest, AVideoRewrittenInPlaceIsOpenedAgain) {
  MakeClip(Path("moving.mkv"), "testsrc2");
  MakeClip(Path("other.mkv"), "smptebars");
  Start({"moving.mkv", "--center", "4,5", "--output", "moving-rays.mkv"});
  // This first request opens the clip, so that a decoder of the old bytes exists when the file is
  // rewritten.
  const httplib::Result first = Get("/render?center=4,5&frame=1");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << first->body;
  {
    // The same file, its bytes replaced: the old decoder would read on in
    // the new bytes.
    std::ofstream rewritten(Path("moving.mkv"), std::ios::binary | std::ios::trunc);
    // The stream is closed at the end of this block, which writes out the last bytes; the next
    // request then sees a complete file.
    rewritten << cli_test::Slurp(Path("other.mkv"));
  }
  const std::string note = Path("moving.mkv") + " changed on disk and was read again (16 x 16)";
  // Frame 2 was not asked for before and frame 1 was, so neither a decoder nor a kept result of
  // the old clip can answer unnoticed.
  for (const int frame : {2, 1}) {
    const httplib::Result reply = ExpectTheCommandsFrame("moving.mkv", frame);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->get_header_value("X-Solvane-Note"), note);
    // Stays at 1 for both requests: the change is noticed once, and the second request does not
    // read the clip as changed again.
    EXPECT_EQ(reply->get_header_value("X-Solvane-Input-Read"), "1");
  }
  const httplib::Result saved = Save("center=4,5&frame=1");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  const ScratchDir dir;
  const Result rendered = RenderCommand(dir, {"moving.mkv", "expected.mkv", "--center", "4,5"});
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  const std::string video = Decoded("-i " + cli_test::Quote(Path("moving-rays.mkv")));
  // All six frames, 1024 * 6 = 6144 bytes, although the request named frame 1: an output that is a
  // video takes the whole range.
  EXPECT_EQ(video.size(), static_cast<std::size_t>(kSize) * kSize * 4 * 6);
  EXPECT_TRUE(video == Decoded("-i " + cli_test::Quote(dir / "expected.mkv")));
}

// Each Save of a video reads its audio from the start, as the command does.
TEST_F(PreviewFramesTest, EverySaveOfAVideoCarriesItsAudio) {
  // The tone lasts 0.25 s, exactly as long as six frames at 24 a second.
  MakeClip(Path("sound.mkv"), "testsrc2", "-f lavfi -i sine=f=440:r=48000 -t 0.25 -c:a flac");
  Start({"sound.mkv", "--center", "4,5", "--output", "sound-rays.mkv"});
  const ScratchDir dir;
  const Result rendered = RenderCommand(dir, {"sound.mkv", "expected.mkv", "--center", "4,5"});
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  const std::string audio = "-map 0:a -f s16le";
  const std::string expected = Decoded("-i " + cli_test::Quote(dir / "expected.mkv"), audio);
  // Without this check, two videos without sound would give two empty strings and pass as equal.
  ASSERT_FALSE(expected.empty());
  // Saves to the same output three times over. Were the audio read on from where the last save
  // ended, the second would differ from the command's; the frame changes each time to show that it
  // has no part in this.
  for (int save = 1; save <= 3; ++save) {
    const httplib::Result saved = Save("center=4,5&frame=" + std::to_string(save));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 200) << saved->body;
    EXPECT_TRUE(Decoded("-i " + cli_test::Quote(Path("sound-rays.mkv")), audio) == expected)
        << "save " << save;
  }
}

// This process's decoders (solvane-decode), by their process ids.
std::vector<pid_t> DecoderProcesses() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Under /proc the processes are the entries named by digits alone; this skips the others and
    // lets the name be turned into a number below.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The line reads: pid (name) state parent. The name may itself hold spaces and brackets, so
    // the fields are counted from the last closing bracket and not from the start.
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream rest(line.substr(end + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    std::error_code error;
    // Takes an error code and does not throw, since a process can end between the listing and this
    // call, and the links of other users' processes cannot be read.
    const std::filesystem::path program =
        std::filesystem::read_symlink(entry.path() / "exe", error);
    // The server runs inside the test, so its decoders have this process as their parent. Zombies
    // are left out, being dead already.
    if (parent == getpid() && state != 'Z' && !error && program.filename() == "solvane-decode") {
      found.push_back(std::stoi(name));
    }
  }
  return found;
}

// Whether the process has ended (gone, or a zombie not yet waited for),
// waiting up to 10 s.
bool Ended(pid_t pid) {
  // At most 1000 rounds of 10 ms, about 10 s. The parent may or may not have waited for the
  // process by then, hence the two ways out below.
  for (int i = 0; i < 1000; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t end = line.rfind(')');
    // Picks the first character after the bracket and its space, which is the state letter. Z
    // marks a process that has ended but still has its entry because its parent has not collected
    // it.
    if (end != std::string::npos && line.find_first_not_of(' ', end + 1) != std::string::npos &&
        line[line.find_first_not_of(' ', end + 1)] == 'Z') {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The signal is sent from outside, so the decoder dies while it has no request in hand, and the
// preview finds out at the next one.
struct DeathCase {
  const char* name;
  int signal;
};

class PreviewDecoderDeath : public PreviewFramesTest,
                            public testing::WithParamInterface<DeathCase> {};

// A decoder that died fails the one frame asked of it; the next request
// starts another, and the preview goes on as before.
TEST_P(PreviewDecoderDeath, FailsOneFrameAndTheNextStartsAnother) {
  Start({"clip.mkv", "--center", "4,5", "--output", "clip-rays.mkv"});
  // A decoder has to be at work before it can be killed, so one frame is rendered first; the list
  // taken after it must not be empty.
  const httplib::Result before = Get("/render?center=4,5&frame=1");
  ASSERT_TRUE(before);
  ASSERT_EQ(before->status, 200) << before->body;
  const std::vector<pid_t> decoders = DecoderProcesses();
  ASSERT_FALSE(decoders.empty());
  for (const pid_t pid : decoders) {
    kill(pid, GetParam().signal);
    // A signal takes effect a little after kill returns. Waiting makes sure that the next request
    // meets a dead decoder and not one still able to answer.
    ASSERT_TRUE(Ended(pid)) << pid;
  }
  // Asks for another frame than before, so the answer needs the decoder. The failure is a 500 that
  // names both the frame and the file.
  const httplib::Result failed = Get("/render?center=4,5&frame=2");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_NE(failed->body.find("frame 2"), std::string::npos) << failed->body;
  EXPECT_NE(failed->body.find(Path("clip.mkv")), std::string::npos) << failed->body;
  // Begins with frame 2, the one that just failed, to show that the failure is not remembered; the
  // bytes must again be the command's.
  for (const int frame : {2, 3}) ExpectTheCommandsFrame("clip.mkv", frame);
  const httplib::Result saved = Save("center=4,5&frame=3");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 200) << saved->body;
}

// The three signals stand for being killed from outside, a crash of the decoder itself and running
// out of its allowed processor time; the preview must treat them alike.
INSTANTIATE_TEST_SUITE_P(Cases, PreviewDecoderDeath,
                         testing::Values(DeathCase{"Killed", SIGKILL},
                                         DeathCase{"Crashed", SIGSEGV},
                                         DeathCase{"OverItsCpuLimit", SIGXCPU}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewFramesTest, AFrameOutsideTheRangeIsRefusedAndChangesNothing) {
  Start({"shot.####.png", "--frames", "1-3", "--output", "out.####.png"});
  // Frame numbers are those of the files, so 0 is refused just as 4 is: the range 1-3 is not
  // counted from 0.
  for (const auto& [query, message] : std::vector<std::pair<std::string, std::string>>{
           {"frame=4", "frame: 4 lies outside the preview's frames 1-3"},
           {"frame=0", "frame: 0 lies outside the preview's frames 1-3"},
           {"frame=two", "frame: 'two' is not a whole number"}}) {
    // /input takes a frame as well, and must judge it by the same rule and in the same words as
    // /render.
    for (const char* path : {"/render?", "/input?"}) {
      const httplib::Result reply = Get(path + query);
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->status, 400) << path << query;
      EXPECT_EQ(reply->body, message) << path << query;
    }
    const httplib::Result saved = Save(query);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->body, message);
  }
  // The three refused saves must have left no first frame behind under the pattern given as the
  // output.
  EXPECT_FALSE(std::filesystem::exists(Path("out.0001.png")));
  // The input of a frame is that frame's file.
  const httplib::Result input = Get("/input?frame=3");
  ASSERT_TRUE(input);
  ASSERT_EQ(input->status, 200) << input->body;
}

// A pattern needs its frames, as `solvane render` asks; no word of --output
// when none was given.
TEST_F(PreviewFramesTest, APatternWithoutFramesAsksForThem) {
  try {
    // The message names the input alone. The output's name would be derived from that same
    // pattern, and must not be the one complained about.
    Start({"shot.####.png"});
    ADD_FAILURE() << "accepted";
  } catch (const cli::CommandError& error) {
    EXPECT_EQ(error.status(), cli::ExitStatus::kUsageError);
    EXPECT_EQ(error.what(), "'" + Path("shot.####.png") +
                                "' is a frame pattern: give the frames with --frames FIRST-LAST");
  }
}

// A socket of the test's own connected to 127.0.0.1:port, whose reads wait
// at most 10 s; -1 when it cannot connect.
int Connect(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Ten seconds, no microseconds. A read that gets nothing by then fails with EAGAIN, so a server
  // that keeps a connection open makes a test fail and not hang.
  const timeval wait{10, 0};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // From here the socket belongs to the caller, who closes it. On failure it is closed here, and
  // -1 is the value tests check for.
  if (connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return socket;
  close(socket);
  return -1;
}

// Makes one call and counts a partial send as a failure, which suits the short requests used here.
// MSG_NOSIGNAL turns a write to a closed connection into an error; without it the SIGPIPE would
// end the whole test program.
bool SendAll(int socket, std::string_view bytes) {
  return send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(bytes.size());
}

struct Received {
  std::string bytes;
  bool ended = false;  // the other end closed the connection (or reset it)
};

// Collects bytes until the other end closes or a read fails, and tells the two apart for the
// caller: what was read is returned either way.
Received ReadToEnd(int socket) {
  Received received;
  char chunk[4096];
  for (;;) {
    const ssize_t got = recv(socket, chunk, sizeof chunk, 0);
    if (got > 0) {
      received.bytes.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    // Zero is an orderly close. Of the errors, only the timeout means that the connection is still
    // open; a reset, for one, counts as ended. errno is looked at straight after recv, before
    // another call can change it.
    received.ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    return received;
  }
}

// A listening socket on `address` at any free port, as another program
// might have it.
int OtherListener(const char* address, bool reusePort) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  // Both options have to be set before bind to have an effect on it.
  if (reusePort) {
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(socket, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  }
  // The port stays 0 from the zeroed struct, so the system picks a free one; the test reads it
  // back from the socket afterwards. The caller owns the socket returned.
  sockaddr_in at{};
  at.sin_family = AF_INET;
  inet_pton(AF_INET, address, &at.sin_addr);
  EXPECT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
  EXPECT_EQ(listen(socket, 4), 0);
  return socket;
}

struct TakenCase {
  const char* name;
  const char* address;  // of another program's listener; none: the suite's own preview
  bool reusePort;       // the listener sets SO_REUSEPORT, as cpp-httplib does
};

class PreviewPortTaken : public PreviewServerTest, public testing::WithParamInterface<TakenCase> {};

// Two programs on one port would share its requests at random.
TEST_P(PreviewPortTaken, RefusesToServeWithTheFileError) {
  const TakenCase& c = GetParam();
  const int listener = c.address ? OtherListener(c.address, c.reusePort) : -1;
  // A copy of the suite's setup that differs in the port alone, so nothing but the taken port can
  // be the reason for a refusal.
  cli::PreviewSetup setup = *setup_;
  setup.port = c.address ? cli::PortOf(listener) : server_->Port();
  try {
    // The refusal has to come from the constructor itself, before any request could be answered;
    // reaching the next line is a failure.
    const cli::PreviewServer second(*session_, setup);
    ADD_FAILURE() << "served on a taken port";
  } catch (const cli::CommandError& error) {
    EXPECT_EQ(error.status(), cli::ExitStatus::kFileError);
    EXPECT_EQ(error.what(), "cannot serve the preview on 127.0.0.1 port " +
                                std::to_string(setup.port) + ": the port is taken or not allowed");
  }
  if (listener >= 0) close(listener);
  // The suite's own server must still answer, which matters most in the case where its port was
  // the one tried for.
  const httplib::Result still = Get("/setup");
  ASSERT_TRUE(still);
  EXPECT_EQ(still->status, 200);
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewPortTaken,
                         testing::Values(TakenCase{"AnotherPreview", nullptr, false},
                                         TakenCase{"ListenerSharingItsPort", "127.0.0.1", true},
                                         TakenCase{"ListenerOnEveryAddress", "0.0.0.0", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewServerTest, TheCommandOnATakenPortEndsWithItsMessage) {
  const ScratchDir dir;
  const std::string port = std::to_string(server_->Port());
  // Bounded, should it serve after all.
  const Result result = cli_test::Run(
      dir, {"preview", Input(), "--port", port, "--output", dir / "out.png"}, "timeout 60 ");
  // Status 1 is the file error, as against 2 for a mistake in the command line: the port given is
  // a valid one, just not free.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "solvane: cannot serve the preview on 127.0.0.1 port " + port +
                            ": the port is taken or not allowed\n");
  EXPECT_EQ(Files(), std::set<std::string>{"layer.png"});
}

// Connections that sent one byte of their request and stopped hold no
// thread: the page's requests are answered meanwhile.
TEST_F(PreviewServerTest, AnswersWhileStalledConnectionsAreOpen) {
  // Each connection has a request begun and not finished. With a thread bound to each of the 64, a
  // server with a pool of fewer threads would have none left for the page.
  std::vector<int> stalled;
  for (int i = 0; i < 64; ++i) {
    stalled.push_back(Connect(server_->Port()));
    ASSERT_GE(stalled.back(), 0);
    ASSERT_TRUE(SendAll(stalled.back(), "G"));
  }
  // Given limits of its own, so that a server that is stuck shows as a missing reply after 10 s.
  // The four paths are the kinds of request a page makes.
  httplib::Client client("127.0.0.1", server_->Port());
  client.set_connection_timeout(10, 0);
  client.set_read_timeout(10, 0);
  for (const char* path : {"/", "/setup", "/render?center=4,4", "/input"}) {
    const httplib::Result reply = client.Get(path);
    ASSERT_TRUE(reply) << path;
    EXPECT_EQ(reply->status, 200) << path;
  }
  for (const int socket : stalled) close(socket);
}

TEST_F(PreviewServerTest, AChangedInputIsReadAgainAndAMissingOneRefusedAlike) {
  // The header counts how often the server has read its input again, over its whole life. The test
  // therefore compares with the count it finds at the start and expects no fixed number.
  const auto readAgain = [](const httplib::Result& reply) {
    return std::stoi(reply->get_header_value("X-Solvane-Input-Read"));
  };
  // The client decodes the header's percent-encoding.
  const auto note = [](int width, int height) {
    return Input() + " changed on disk and was read again (" + std::to_string(width) + " x " +
           std::to_string(height) + ")";
  };
  const std::string query = "/render?center=4,4&resolution=half";
  const httplib::Result before = Get(query);
  ASSERT_TRUE(before);
  ASSERT_EQ(before->status, 200) << before->body;
  const int count = readAgain(before);

  // Rewritten in place at another size: the page gets the new file's render.
  std::vector<std::uint8_t> other;
  // 8 x 12 pixels of one opaque orange, so both the size and the content differ from the layer.
  for (int i = 0; i < 8 * 12; ++i) other.insert(other.end(), {255, 128, 0, 255});
  cli_test::WriteFile(Input(), 8, 12, other);
  const httplib::Result changed = Get(query);
  ASSERT_TRUE(changed);
  ASSERT_EQ(changed->status, 200) << changed->body;
  // Exactly one more: the change is found by the request that follows it, without a restart of the
  // preview.
  EXPECT_EQ(readAgain(changed), count + 1);
  EXPECT_EQ(changed->get_header_value("X-Solvane-Note"), note(8, 12));
  const ScratchDir dir;
  const Result expected = RenderCommand(dir, Input(), dir / "expected.png",
                                        {"--center", "4,4", "--resolution", "half"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  EXPECT_TRUE(cli_test::Slurp(dir / "expected.png") == changed->body);

  // Gone: one message for every resolution, the input image and Save.
  std::filesystem::rename(Input(), dir / "kept.png");
  const std::string missing = "cannot read '" + Input() + "': no such file";
  // Each resolution is tried, since a reduced picture kept from an earlier request could otherwise
  // still be served for a file that is gone.
  for (const char* resolution : {"full", "half", "third", "quarter"}) {
    const httplib::Result reply = Get(std::string("/render?resolution=") + resolution);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 500) << resolution;
    EXPECT_EQ(reply->body, missing) << resolution;
  }
  const httplib::Result input = Get("/input");
  const httplib::Result save = Post("/save?center=1,1", {{"Origin", "http://" + Host()}});
  // Goes through pointers because an initializer list copies its elements and a Result cannot be
  // copied.
  for (const httplib::Result* reply : {&input, &save}) {
    ASSERT_TRUE(*reply);
    EXPECT_EQ((*reply)->status, 500);
    EXPECT_EQ((*reply)->body, missing);
  }
  // The input has been moved away and the failed save has written nothing, so the directory is
  // empty.
  EXPECT_EQ(Files(), std::set<std::string>{});

  // Back under its name, by a rename of a file of the first size and bytes.
  cli_test::WriteFile(dir / "back.png", kSize, kSize, TestLayer());
  std::filesystem::rename(dir / "back.png", Input());
  const httplib::Result back = Get(query);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->status, 200) << back->body;
  // Two more than at the start: one for the rewrite and one for the return. The failed requests in
  // between did not count as reads.
  EXPECT_EQ(readAgain(back), count + 2);
  EXPECT_EQ(back->get_header_value("X-Solvane-Note"), note(kSize, kSize));
  // With the first bytes back, the render is the first one again, so nothing of the orange picture
  // is left. This also restores the layer for tests that run after this one.
  EXPECT_TRUE(back->body == before->body);
}

// A gate of its own, with the limits of a test, that records the requests
// it hands on.
class Gate {
 public:
  // Binds before the gate exists, with port 0 so that the system chooses, and notes the port. The
  // gate then gets the listening socket, its limits and a callback for finished requests. Clients
  // learn the port only once this is done, so gate_ is set when the callback uses it.
  explicit Gate(cli::GateLimits limits) : listening_(cli::ListenExclusively("127.0.0.1", 0)) {
    port_ = cli::PortOf(listening_);
    gate_.emplace(listening_, limits, [this](cli::ArrivedRequest request) {
      // The socket comes with the request, so closing it is up to the callback. The gate is told
      // with Closed() afterwards, as it keeps count of the connections that are open. No answer is
      // sent, since these tests look just at what was handed on.
      close(request.socket);
      const std::lock_guard lock(mutex_);
      handedOn_.push_back(std::move(request.bytes));
      gate_->Closed();
    });
  }
  int Port() const { return port_; }
  std::vector<std::string> HandedOn() {
    // The callback runs while the test goes on, so the list is copied under the lock and the copy
    // is returned.
    const std::lock_guard lock(mutex_);
    return handedOn_;
  }
  // Waits up to 10 s for `count` requests to be handed on.
  std::vector<std::string> HandedOn(std::size_t count) {
    // Polls every 10 ms and gives up after 1000 rounds. It returns whatever has arrived by then,
    // so a caller compares the list itself and needs no separate sign of a timeout.
    for (int i = 0; i < 1000 && HandedOn().size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return HandedOn();
  }

 private:
  int listening_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> handedOn_;
  // The last member, so it is destroyed first: the mutex and the list its callback writes to must
  // still exist while the gate winds down.
  std::optional<cli::RequestGate> gate_;
};

// 300 ms for a whole request, at most 8 connections, then two size limits of 1024 bytes, which the
// oversized head and body further down go past.
constexpr cli::GateLimits kShortDeadline = {std::chrono::milliseconds(300), 8, 1024, 1024};

// Each byte coming in time does not move the deadline: the whole request
// must be there by then.
TEST(PreviewGate, ARequestSentByteByByteMeetsOneDeadline) {
  Gate gate(kShortDeadline);
  const int socket = Connect(gate.Port());
  ASSERT_GE(socket, 0);
  const std::string request = "GET /setup HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
  // About 2.6 s, far beyond the deadline, with a byte every 50 ms.
  for (const char c : request) {
    // Once the gate has closed the connection, sending begins to fail. That is the expected way
    // out, so the loop just stops and the check follows below.
    if (!SendAll(socket, std::string_view(&c, 1))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ReadToEnd(socket).ended);
  close(socket);
  EXPECT_EQ(gate.HandedOn(), std::vector<std::string>{});
}

TEST(PreviewGate, HandsOnARequestThatCameInPiecesWhole) {
  // The long deadline keeps time out of this test: the pieces take some 40 ms between them, far
  // less than the 10 s allowed.
  Gate gate({std::chrono::seconds(10), 8, 1024, 1024});
  const int socket = Connect(gate.Port());
  ASSERT_GE(socket, 0);
  const std::string request = "POST /save HTTP/1.1\r\nHost: h\r\ncontent-length:  5\r\n\r\nhello";
  std::size_t sent = 0;
  // The cuts fall at awkward places: after 9 bytes, inside the path ("POST /sav"), and after 40,
  // inside a header's name ("content-le"). The name is in lower case with two spaces before its
  // value, and must still be understood as the body's length.
  for (const std::size_t cut : {std::size_t{9}, std::size_t{40}, request.size()}) {
    ASSERT_TRUE(SendAll(socket, std::string_view(request).substr(sent, cut - sent)));
    sent = cut;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The bytes arrive as they were sent, with the head untouched and the five bytes of the body
  // after it.
  EXPECT_EQ(gate.HandedOn(1), std::vector<std::string>{request});
  close(socket);
}

// A row holds the bytes a client sends and how the answer must begin. The request is a std::string
// because one of them is put together from 1500 repeated letters.
struct GateRefusal {
  const char* name;
  std::string request;
  const char* status;  // the start of the gate's answer
};

class PreviewGateRefuses : public testing::TestWithParam<GateRefusal> {};

TEST_P(PreviewGateRefuses, WithItsStatusAndHandsNothingOn) {
  const GateRefusal& c = GetParam();
  // With 10 s for a request, an answer that comes at once cannot be the deadline's doing.
  Gate gate({std::chrono::seconds(10), 8, 1024, 1024});
  const int socket = Connect(gate.Port());
  ASSERT_GE(socket, 0);
  ASSERT_TRUE(SendAll(socket, c.request));
  const Received answer = ReadToEnd(socket);
  close(socket);
  EXPECT_TRUE(answer.ended);
  EXPECT_EQ(answer.bytes.rfind(c.status, 0), 0u) << answer.bytes;
  EXPECT_EQ(gate.HandedOn(), std::vector<std::string>{});
}

// HeadTooLarge is refused at about 1500 bytes without the blank line that would end the head.
// BodyTooLarge merely announces 5000 bytes and sends none, so the announcement is enough. A length
// of "5x" is not read as 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewGateRefuses,
    testing::Values(
        GateRefusal{"HeadTooLarge", "GET /" + std::string(1500, 'a') + " HTTP/1.1\r\n",
                    "HTTP/1.1 431 "},
        GateRefusal{"BodyTooLarge", "POST /save HTTP/1.1\r\nContent-Length: 5000\r\n\r\n",
                    "HTTP/1.1 413 "},
        GateRefusal{"LengthNotANumber", "POST /save HTTP/1.1\r\nContent-Length: 5x\r\n\r\n",
                    "HTTP/1.1 400 "},
        GateRefusal{"NegativeLength", "POST /save HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
                    "HTTP/1.1 400 "}),
    [](const auto& info) { return std::string(info.param.name); });

// At the cap, the connection open longest without its request gives way.
TEST(PreviewGate, ANewConnectionAtTheCapPushesOutTheOldestStillSending) {
  // Two connections are the limit here. Both are opened and have sent one byte before the third
  // arrives, so there is no free place and none that has finished.
  Gate gate({std::chrono::seconds(10), 2, 1024, 1024});
  const int oldest = Connect(gate.Port());
  ASSERT_GE(oldest, 0);
  ASSERT_TRUE(SendAll(oldest, "G"));
  const int older = Connect(gate.Port());
  ASSERT_GE(older, 0);
  ASSERT_TRUE(SendAll(older, "G"));
  const int newest = Connect(gate.Port());
  ASSERT_GE(newest, 0);
  // The one pushed out is told so with a 503 before it is closed, and is not just cut off.
  const Received pushedOut = ReadToEnd(oldest);
  EXPECT_TRUE(pushedOut.ended);
  EXPECT_EQ(pushedOut.bytes.rfind("HTTP/1.1 503 ", 0), 0u) << pushedOut.bytes;
  const std::string request = "GET / HTTP/1.1\r\n\r\n";
  ASSERT_TRUE(SendAll(newest, request));
  // "G" was sent on this connection earlier, so the rest of the request completes it; that shows
  // it was left alone when the oldest gave way.
  ASSERT_TRUE(SendAll(older, request.substr(1)));
  std::vector<std::string> handedOn = gate.HandedOn(2);
  // Both requests are the same text, so the order in which they are handed on makes no difference.
  EXPECT_EQ(handedOn, (std::vector<std::string>{request, request}));
  for (const int socket : {oldest, older, newest}) close(socket);
}

// A client that takes its answer slowly lets every write make progress; the
// time runs from the answer's first byte, so it ends the answer all the same.
TEST(PreviewAnswerStream, ASlowReaderMeetsOneDeadline) {
  // ends[0] is the side the answer is written to and ends[1] the client's. Neither blocks, so
  // waiting for room and minding the time are left to the stream.
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
  const int small = 4096;
  setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::atomic<bool> done = false;
  std::thread reader([&] {
    char chunk[512];
    // Reads at most 512 bytes, then sleeps. When nothing is there recv fails at once, which is
    // ignored: the loop ends by the flag alone.
    while (!done) {
      [[maybe_unused]] const ssize_t got = recv(ends[1], chunk, sizeof chunk, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  cli::AnswerStream stream(ends[0], "", std::chrono::milliseconds(300));
  // One MiB, far more than the small send buffer can take in, so the writes depend on the reader:
  // 1048576 / 512 = 2048 reads of 5 ms each.
  const std::string answer(1 << 20, 'x');
  // 512 bytes every 5 ms take about 10 s for all: the deadline comes first.
  std::size_t written = 0;
  ssize_t last = 0;
  // A write may take just a part, so the next one goes on from there. The loop ends by the
  // negative result expected at the deadline, or after the whole answer, which the checks below
  // count as a failure.
  while (written < answer.size() && last >= 0) {
    last = stream.write(answer.data() + written, answer.size() - written);
    if (last > 0) written += static_cast<std::size_t>(last);
  }
  // The reader has to end before its socket is closed, hence the flag, then the join, then the
  // closing.
  done = true;
  reader.join();
  close(ends[0]);
  close(ends[1]);
  EXPECT_LT(last, 0);
  EXPECT_LT(written, answer.size());
}

// The newest settings win: a preview still waiting gives way to a newer one.
TEST(PreviewQueue, NewerPreviewSupersedesTheWaitingOneButNotSaves) {
  cli::PreviewQueue queue([] {}, [] {});
  // Put returns at once with a future; the answer is set later by whoever takes the job, or by the
  // queue itself when it drops the job.
  std::future<cli::PreviewReply> first = queue.Put({cli::PreviewJobKind::kPreview, {}, {}});
  std::future<cli::PreviewReply> save = queue.Put({cli::PreviewJobKind::kSave, {}, {}});
  std::future<cli::PreviewReply> second = queue.Put({cli::PreviewJobKind::kPreview, {}, {}});
  // The future must be ready without any Take: the preview pushed out of the queue gets its 409
  // from the second Put. Asked with no waiting time, so a queue that does not answer fails here
  // and does not hang in get().
  ASSERT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(first.get().status, 409);
  // The save comes out first, before the newer preview, so it has kept its place in the line.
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
  // The queue calls the first function to stop the render in hand and the second when a new job is
  // taken; counting them shows when it does so.
  int interrupts = 0, resumes = 0;
  cli::PreviewQueue queue([&] { ++interrupts; }, [&] { ++resumes; });
  std::future<cli::PreviewReply> first = queue.Put({cli::PreviewJobKind::kPreview, {}, {}});
  std::optional<cli::PreviewJob> job = queue.Take();
  EXPECT_EQ(resumes, 1);
  std::future<cli::PreviewReply> second = queue.Put({cli::PreviewJobKind::kPreview, {}, {}});
  // Replaces the second preview in the queue. The first was told to stop already, so the count of
  // interrupts stays at 1.
  std::future<cli::PreviewReply> third = queue.Put({cli::PreviewJobKind::kPreview, {}, {}});
  EXPECT_EQ(interrupts, 1);
  EXPECT_TRUE(queue.Interrupted());
  // Tells the queue that no job is in hand any more. The job's own answer is set separately, by
  // the one who took it.
  queue.Finished();
  job->reply.set_value(cli::TextReply(409, "superseded by a newer request"));

  // Taking a job clears the interruption meant for the last one; otherwise the third preview would
  // stop before it had begun.
  job = queue.Take();
  EXPECT_EQ(resumes, 2);
  EXPECT_FALSE(queue.Interrupted());
  queue.Finished();
  job->reply.set_value(cli::TextReply(200, "third"));
  EXPECT_EQ(third.get().body, "third");

  // The same steps with a save in hand: the fourth preview just waits, and neither the count nor
  // Interrupted() changes.
  std::future<cli::PreviewReply> save = queue.Put({cli::PreviewJobKind::kSave, {}, {}});
  job = queue.Take();
  std::future<cli::PreviewReply> fourth = queue.Put({cli::PreviewJobKind::kPreview, {}, {}});
  EXPECT_EQ(interrupts, 1);
  EXPECT_FALSE(queue.Interrupted());
  queue.Finished();
  job->reply.set_value(cli::TextReply(200, "saved"));
  // The fourth preview is still waiting and gets a 503 from the stop, unlike the first two, whose
  // 409 says that newer settings took their place.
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
  // After the stop, Take returns nothing at once, which is how a loop that takes jobs learns to
  // end.
  EXPECT_FALSE(queue.Take());
  // A job put in after the stop is answered in the same way, so a late request gets a reply and
  // does not wait for a worker that is gone.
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
  // printf is the program because it writes its first argument straight back. None of the
  // arguments holds a percent sign or a backslash, which it would change.
  const std::string line = cli::ShellCommandLine("printf", c.args);
  EXPECT_EQ(line, std::string("printf ") + c.line);
  const ScratchDir dir;
  const std::string out = dir / "out";
  // The line passes through two shells. Quoting it as a whole lets the outer one hand it over
  // unchanged to /bin/sh -c, and that inner shell is the one that reads the quoting under test;
  // the redirection belongs to the outer one.
  ASSERT_EQ(std::system(("/bin/sh -c " + cli_test::Quote(line) + " >" + out).c_str()), 0);
  std::string expected;
  // printf's format is its first argument; the others it ignores unless asked.
  expected = c.args.empty() ? "" : c.args.front();
  EXPECT_EQ(cli_test::Slurp(out), expected);
}

// Inside single quotes the shell changes nothing, so they are enough for all but the quote itself:
// it's becomes 'it'\''s', where the quotes are closed, an escaped quote is added and they are
// opened again. An empty argument needs its '' or it would vanish from the line.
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
