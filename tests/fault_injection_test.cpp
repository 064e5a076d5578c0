// Every command the effect answers, sent while our host fails in one way: a
// suite refused, a callback answering an error, or a callback throwing
// std::bad_alloc. Whatever fails, the command ends with a host error code,
// every suite it acquired released and every parameter it checked out checked
// in; the sanitizer builds add that nothing leaked.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "effect_driver.h"
#include "entry.h"
#include "host_probe.h"
#include "host_test_support.h"

namespace {

using sim::Callback;

// Not a code our host answers on its own, so it shows where it came from.
constexpr PF_Err kHostError = PF_Err_INTERNAL_STRUCT_DAMAGED;

// The suite string has to match the name the host knows, while the label goes into the test name,
// where GoogleTest takes letters, digits and underscores but not the spaces of the suite names.
struct NamedSuite {
  const char* suite;
  const char* label;
};

constexpr NamedSuite kSuites[] = {{"PF Sampling8 Suite", "Sampling8"},
                                  {"PF Sampling16 Suite", "Sampling16"},
                                  {"PF SamplingFloat Suite", "SamplingFloat"},
                                  {"PF iterateFloat Suite", "IterateFloatSuite"},
                                  {"PF World Suite", "WorldSuite"},
                                  {"PF ColorParamSuite", "ColorParamSuite"},
                                  {"PF Param Utils Suite", "ParamUtilsSuite"}};

struct NamedCallback {
  Callback callback;
  const char* label;
  bool answersCode = true;  // else it can only throw
};

// An entry gives two faults, an error answer and a throw, or just the throw where answersCode is
// false. Adding an entry here therefore adds tests for each command, and the tables in RenderCase
// and AllCommands must say which commands reach it.
constexpr NamedCallback kCallbacks[] = {{Callback::CheckoutParam, "CheckoutParam"},
                                        {Callback::CheckinParam, "CheckinParam"},
                                        {Callback::AddParam, "AddParam"},
                                        {Callback::CheckoutLayer, "CheckoutLayer"},
                                        {Callback::CheckoutLayerPixels, "CheckoutLayerPixels"},
                                        {Callback::CheckoutOutput, "CheckoutOutput"},
                                        {Callback::Fill, "Fill"},
                                        {Callback::Iterate, "Iterate"},
                                        {Callback::Iterate16, "Iterate16"},
                                        {Callback::IterateFloat, "IterateFloat"},
                                        {Callback::UpdateParamUI, "UpdateParamUI"},
                                        {Callback::FloatColor, "FloatColor"},
                                        {Callback::GetPixelFormat, "GetPixelFormat"},
                                        {Callback::Sampler, "Sampler"},
                                        {Callback::AcquireSuite, "AcquireSuite"},
                                        {Callback::ReleaseSuite, "ReleaseSuite"},
                                        {Callback::SquareRoot, "SquareRoot", false},
                                        {Callback::Sprintf, "Sprintf", false},
                                        {Callback::Strcpy, "Strcpy", false}};

enum class FaultKind { kRefuse, kFail, kThrow };

// The kind decides which of the last two fields means something: suite for kRefuse, callback for
// kFail and kThrow. The other one is a filler, a null suite or a value-initialised callback, so
// code must look at the kind before reading either.
struct Fault {
  std::string name;
  FaultKind kind;
  const char* suite;
  Callback callback;
};

// Builds the list from the two tables: 7 refusals, 16 failures and 19 throws, 42 faults in all.
// The prefix keeps names distinct where labels coincide, as in FailSampler and ThrowSampler.
std::vector<Fault> AllFaults() {
  std::vector<Fault> faults;
  for (const NamedSuite& s : kSuites) {
    faults.push_back({std::string("Refuse") + s.label, FaultKind::kRefuse, s.suite, {}});
  }
  for (const NamedCallback& c : kCallbacks) {
    if (c.answersCode) {
      faults.push_back({std::string("Fail") + c.label, FaultKind::kFail, nullptr, c.callback});
    }
    faults.push_back({std::string("Throw") + c.label, FaultKind::kThrow, nullptr, c.callback});
  }
  return faults;
}

void PrintTo(const Fault& fault, std::ostream* os) { *os << fault.name; }

// The two Smart Render values are sent in the same way. They differ in the request of the
// pre-render that the test body runs first, a full rectangle or an empty one.
enum class Send { kPlain, kClassicRender, kPreRender, kSmartRender, kEmptySmartRender };

// A command and what the host's faults do to it. Every callback in `reached`
// is called on the way, so throwing from it ends the command with out of
// memory; a failing callback or a refused suite not listed leaves the result
// at 0.
struct CommandCase {
  // Becomes the first part of the test name, so it must be unique among the commands.
  std::string name;
  PF_Cmd cmd;
  Send send;
  // Used for the layer, the host's output depth and the classic output world, so that all three
  // agree.
  sim::Depth depth = sim::Depth::k8;
  std::vector<Callback> reached = {};
  // Pairs a callback that answers an error with the code the command must then return, which need
  // not be the callback's own code.
  std::vector<std::pair<Callback, PF_Err>> failing = {};
  // The names are std::string so that Expected compares text with the fault's char pointer, not
  // addresses.
  std::vector<std::pair<std::string, PF_Err>> refused = {};
};

void PrintTo(const CommandCase& command, std::ostream* os) { *os << command.name; }

// With the three lists left empty, the case expects 0 under each fault. Callers that reach
// callbacks fill the lists in afterwards.
CommandCase Plain(std::string name, PF_Cmd cmd) { return {std::move(name), cmd, Send::kPlain}; }

// A command that acquires suites: a basic suite failing every acquire makes
// the first one missing; one throwing from an acquire or a release ends the
// command with out of memory.
void AcquiresSuites(CommandCase& c) {
  // Appends to the lists, so it has to run after a caller has assigned them; an assignment made
  // later would drop these entries. ReleaseSuite is listed as reached but not as failing: a
  // release that answers an error is expected to leave the result at 0.
  c.reached.insert(c.reached.end(), {Callback::AcquireSuite, Callback::ReleaseSuite});
  c.failing.push_back({Callback::AcquireSuite, PF_Err_BAD_CALLBACK_PARAM});
}

const char* SamplingSuite(sim::Depth depth) {
  switch (depth) {
    case sim::Depth::k8:
      return "PF Sampling8 Suite";
    case sim::Depth::k16:
      return "PF Sampling16 Suite";
    case sim::Depth::kFloat:
      break;
  }
  return "PF SamplingFloat Suite";
}

// The callback that walks the pixels at this depth. RenderCase lists just this one as reached, so
// a fault in the iterator of another depth is expected to change nothing.
Callback IteratorOf(sim::Depth depth) {
  switch (depth) {
    case sim::Depth::k8:
      return Callback::Iterate;
    case sim::Depth::k16:
      return Callback::Iterate16;
    case sim::Depth::kFloat:
      break;
  }
  return Callback::IterateFloat;
}

// Builds the expectations for one render at one depth, starting with what the depths share and
// adding what deeper worlds and Smart Render need. CheckoutParam, CheckinParam and FloatColor
// appear as reached but not as failing, so throwing from them gives out of memory while an error
// answer from them is expected to leave 0.
CommandCase RenderCase(const char* name, PF_Cmd cmd, Send send, sim::Depth depth) {
  CommandCase c{name + std::string(host_test::DepthName(depth)), cmd, send, depth};
  const Callback iterator = IteratorOf(depth);
  c.reached = {Callback::CheckoutParam, Callback::CheckinParam, Callback::GetPixelFormat,
               Callback::Sampler,       Callback::SquareRoot,   iterator};
  // A format left unwritten is none of the three.
  c.failing = {{Callback::GetPixelFormat, PF_Err_BAD_CALLBACK_PARAM},
               {Callback::Sampler, kHostError},
               {iterator, kHostError}};
  // Just the suite of this depth matters: refusing Sampling16 during an 8-bit render must still
  // give 0.
  c.refused = {{SamplingSuite(depth), PF_Err_BAD_CALLBACK_PARAM}};
  AcquiresSuites(c);
  // The colour suite counts from 16 bits up. At 8 bits neither refusing it nor a fault in
  // FloatColor may alter the result.
  if (depth != sim::Depth::k8) {
    c.reached.push_back(Callback::FloatColor);
    c.refused.push_back({"PF ColorParamSuite", PF_Err_BAD_CALLBACK_PARAM});
  }
  if (depth == sim::Depth::kFloat) {
    c.refused.push_back({"PF iterateFloat Suite", PF_Err_BAD_CALLBACK_PARAM});
    // Without the world suite a float world, not flagged deep, is taken for
    // 8 bits, which our host's 8-bit iterator refuses.
    c.refused.push_back({"PF World Suite", PF_Err_BAD_CALLBACK_PARAM});
  }
  // Smart Render gets its input pixels and its output through these two checkouts, and the host's
  // own code must come back when one fails. The classic render is handed its output world in the
  // call, so its cases leave them out.
  if (send == Send::kSmartRender) {
    for (const Callback checkout : {Callback::CheckoutLayerPixels, Callback::CheckoutOutput}) {
      c.reached.push_back(checkout);
      c.failing.push_back({checkout, kHostError});
    }
  }
  return c;
}

// Gives 15 cases: nine set up one by one and six renders, classic and smart at three depths. A new
// command needs its reached, failing and refused lists right, as Expected treats what is missing
// from them as harmless.
std::vector<CommandCase> AllCommands() {
  std::vector<CommandCase> commands = {Plain("GlobalSetup", PF_Cmd_GLOBAL_SETUP),
                                       Plain("SequenceSetup", PF_Cmd_SEQUENCE_SETUP),
                                       Plain("FrameSetup", PF_Cmd_FRAME_SETUP)};
  CommandCase about = Plain("About", PF_Cmd_ABOUT);
  about.reached = {Callback::Sprintf};
  commands.push_back(about);
  CommandCase setup = Plain("ParamsSetup", PF_Cmd_PARAMS_SETUP);
  setup.reached = {Callback::AddParam, Callback::Strcpy};
  setup.failing = {{Callback::AddParam, kHostError}};
  commands.push_back(setup);
  // Both commands share one set of expectations. The pair deduction turns the two literals of
  // different length into const char*, which gives the list a single element type.
  for (const auto& [name, cmd] : {std::pair{"UserChangedParam", PF_Cmd_USER_CHANGED_PARAM},
                                  std::pair{"UpdateParamsUi", PF_Cmd_UPDATE_PARAMS_UI}}) {
    CommandCase ui = Plain(name, cmd);
    ui.reached = {Callback::UpdateParamUI};
    ui.failing = {{Callback::UpdateParamUI, kHostError}};
    ui.refused = {{"PF Param Utils Suite", PF_Err_BAD_CALLBACK_PARAM}};
    AcquiresSuites(ui);
    commands.push_back(ui);
  }
  CommandCase pre{"SmartPreRender", PF_Cmd_SMART_PRE_RENDER, Send::kPreRender};
  // The parameter checkout and checkin are reached here too, but just a failing layer checkout is
  // expected to surface as an error.
  pre.reached = {Callback::CheckoutLayer, Callback::CheckoutParam, Callback::CheckinParam};
  pre.failing = {{Callback::CheckoutLayer, kHostError}};
  commands.push_back(pre);
  CommandCase empty{"SmartRenderEmptyRequest", PF_Cmd_SMART_RENDER, Send::kEmptySmartRender};
  // An empty request is expected to clear the output through Fill without reaching a sampler or an
  // iterator, so faults in those must leave 0. Each of the three callbacks listed passes its own
  // code on when it fails.
  empty.reached = {Callback::CheckoutLayerPixels, Callback::CheckoutOutput, Callback::Fill};
  for (const Callback callback : empty.reached) empty.failing.push_back({callback, kHostError});
  commands.push_back(empty);
  for (const sim::Depth depth : {sim::Depth::k8, sim::Depth::k16, sim::Depth::kFloat}) {
    commands.push_back(RenderCase("Render", PF_Cmd_RENDER, Send::kClassicRender, depth));
    commands.push_back(RenderCase("SmartRender", PF_Cmd_SMART_RENDER, Send::kSmartRender, depth));
  }
  return commands;
}

bool Reaches(const CommandCase& c, Callback callback) {
  return std::find(c.reached.begin(), c.reached.end(), callback) != c.reached.end();
}

// Turns a case and a fault into the code the command must return. For example, refusing PF
// ColorParamSuite finds its entry for a 16-bit render and gives PF_Err_BAD_CALLBACK_PARAM, but
// finds none at 8 bits and gives PF_Err_NONE. A throw ignores the failing list and depends on
// reached alone.
PF_Err Expected(const CommandCase& c, const Fault& fault) {
  switch (fault.kind) {
    case FaultKind::kRefuse:
      for (const auto& [suite, result] : c.refused) {
        if (suite == fault.suite) return result;
      }
      return PF_Err_NONE;
    case FaultKind::kFail:
      for (const auto& [callback, result] : c.failing) {
        if (callback == fault.callback) return result;
      }
      return PF_Err_NONE;
    case FaultKind::kThrow:
      break;
  }
  return Reaches(c, fault.callback) ? PF_Err_OUT_OF_MEMORY : PF_Err_NONE;
}

// The probe here is gone before the command is sent, so the fault has to live in the host and not
// in the probe.
void Inject(sim::Host& host, const Fault& fault) {
  sim::HostProbe probe(host);
  switch (fault.kind) {
    case FaultKind::kRefuse:
      return probe.RefuseSuite(fault.suite);
    case FaultKind::kFail:
      return probe.FailCallback(fault.callback, kHostError);
    case FaultKind::kThrow:
      return probe.ThrowFromCallback(fault.callback);
  }
}

constexpr A_long kWidth = 8, kHeight = 6;

// Sends the one command under test. For ParamsSetup this is the second run, since the test body
// has already done a clean one.
PF_Err SendCommand(sim::Host& host, sim::Effect& effect, const CommandCase& c) {
  switch (c.send) {
    case Send::kPlain:
      return c.cmd == PF_Cmd_PARAMS_SETUP ? effect.ParamsSetup() : effect.Call(c.cmd);
    case Send::kClassicRender: {
      sim::World output(kWidth, kHeight, c.depth);
      return effect.Call(c.cmd, output.get());
    }
    case Send::kPreRender:
      return effect.Call(c.cmd, nullptr, host.PreRenderExtra({0, 0, kWidth, kHeight}));
    case Send::kSmartRender:
    case Send::kEmptySmartRender:
      break;
  }
  // Takes no rectangle, because the request was settled by the pre-render the test body sent
  // before.
  return effect.Call(c.cmd, nullptr, host.SmartRenderExtra());
}

// Instantiation puts the prefix Commands/ before the suite name, which keeps these apart from the
// plain TEST cases below that use the same name with another fixture.
class FaultInjectionTest : public testing::TestWithParam<std::tuple<CommandCase, Fault>> {};

TEST_P(FaultInjectionTest, EndsWithItsHostErrorCodeAndGivesEverythingBack) {
  const auto& [command, fault] = GetParam();
  const sim::World layer = host_test::PatternLayer(command.depth, kWidth, kHeight, false);
  sim::Host host;
  sim::HostProbe probe(host);
  sim::Effect effect(host, MainEntry);
  // This and the other preparations run before Inject, so that the fault can hit nothing but the
  // command under test.
  ASSERT_EQ(effect.ParamsSetup(), PF_Err_NONE);
  host_test::SetFrameParams(host, {.centerX = 3.0, .centerY = 2.0, .setColor = true});
  host.SetThreads(2);
  host.SetLayer(&layer);
  host.SetOutputDepth(command.depth);
  host.InData()->width = kWidth;
  host.InData()->height = kHeight;
  // The Smart Render follows a pre-render that went well.
  if (command.send == Send::kSmartRender || command.send == Send::kEmptySmartRender) {
    // The default rectangle has all sides 0 and so asks for no pixels.
    const PF_LRect request =
        command.send == Send::kSmartRender ? PF_LRect{0, 0, kWidth, kHeight} : PF_LRect{};
    ASSERT_EQ(effect.Call(PF_Cmd_SMART_PRE_RENDER, nullptr, host.PreRenderExtra(request)),
              PF_Err_NONE);
  }

  Inject(host, fault);
  EXPECT_EQ(SendCommand(host, effect, command), Expected(command, fault));
  EXPECT_TRUE(probe.AllSuitesReleased());
  // A checkout that threw handed out no record to check in.
  const bool unanswered = fault.kind == FaultKind::kThrow &&
                          fault.callback == Callback::CheckoutParam &&
                          Reaches(command, Callback::CheckoutParam);
  // The throwing checkout is still counted as a checkout, so after n balanced pairs the counts
  // stand at n + 1 and n. A checkout that answers an error gets no such allowance: it must be
  // matched by a checkin.
  EXPECT_EQ(probe.CheckinCount(), probe.CheckoutCount() - (unanswered ? 1 : 0));
  host.SetLayer(nullptr);
}

// Crosses 15 commands with 42 faults, 630 tests, with names such as GlobalSetup_RefuseSampling8.
INSTANTIATE_TEST_SUITE_P(Commands, FaultInjectionTest,
                         testing::Combine(testing::ValuesIn(AllCommands()),
                                          testing::ValuesIn(AllFaults())),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

// The host's table holds a plain function pointer that can carry no state, so the real checkin is
// kept here. It must be set before the wrapper can be called.
PF_Err (*gHostCheckin)(PF_ProgPtr, PF_ParamDef*) = nullptr;

// Forwards first and throws afterwards, so the host has counted the checkin and the totals can
// still match at the end.
PF_Err ThrowingColorCheckin(PF_ProgPtr effect_ref, PF_ParamDef* def) {
  const PF_Err err = gHostCheckin(effect_ref, def);
  if (def->param_type == PF_Param_COLOR) throw std::bad_alloc();
  return err;
}

// The colour checkout is still open when the missing colour suite is raised;
// its checkin throwing then as well must not end the program.
TEST(FaultInjectionTest, ThrowingCheckinWhileAnErrorPassesReportsTheFirst) {
  // The depth matters: an 8-bit render is expected to succeed without the colour suite, and no
  // error would be raised.
  const sim::World layer = host_test::PatternLayer(sim::Depth::k16, kWidth, kHeight, false);
  sim::Host host;
  sim::HostProbe probe(host);
  sim::Effect effect(host, MainEntry);
  ASSERT_EQ(effect.ParamsSetup(), PF_Err_NONE);
  probe.RefuseSuite("PF ColorParamSuite");
  // Saved before the replacement; in the other order the wrapper would call itself without end.
  gHostCheckin = host.InData()->inter.checkin_param;
  host.InData()->inter.checkin_param = ThrowingColorCheckin;
  sim::World output;

  // An out of memory result here would mean that the throw from the checkin had replaced the first
  // error.
  EXPECT_EQ(effect.ClassicRender(layer, host_test::AtDepth(sim::Depth::k16), &output),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_TRUE(probe.AllSuitesReleased());
  EXPECT_EQ(probe.CheckinCount(), probe.CheckoutCount());
}

SPErr (*gHostRelease)(const char*, int32_t) = nullptr;

// Releases for real before throwing, so the host's count stays right. The world suite is exempt,
// since the test is about the sampling and colour suites held while the error passes, and a throw
// from a release at another moment would itself end the command with out of memory.
SPErr ThrowingRenderSuiteRelease(const char* name, int32_t version) {
  const SPErr err = gHostRelease(name, version);
  if (std::string(name) != "PF World Suite") throw std::bad_alloc();
  return err;
}

// The float sampling and colour suites are held when the missing iteration
// suite is raised; their releases throwing then as well must not end the
// program, nor stop the other releases.
TEST(FaultInjectionTest, ThrowingReleaseWhileAnErrorPassesReportsTheFirst) {
  const sim::World layer = host_test::PatternLayer(sim::Depth::kFloat, kWidth, kHeight, false);
  sim::Host host;
  sim::HostProbe probe(host);
  sim::Effect effect(host, MainEntry);
  ASSERT_EQ(effect.ParamsSetup(), PF_Err_NONE);
  probe.RefuseSuite("PF iterateFloat Suite");
  // Works on a copy of the table, so the host's own table keeps its release function. The copy is
  // a local that must outlive the render below.
  SPBasicSuite basic = *host.InData()->pica_basicP;
  gHostRelease = basic.ReleaseSuite;
  basic.ReleaseSuite = ThrowingRenderSuiteRelease;
  host.InData()->pica_basicP = &basic;
  sim::World output;

  EXPECT_EQ(effect.SmartRender(layer, host_test::AtDepth(sim::Depth::kFloat), &output),
            PF_Err_BAD_CALLBACK_PARAM);
  // Exactly one release each shows that the throw from whichever went first did not skip the
  // other, and that neither was released twice.
  EXPECT_EQ(probe.ReleaseCount("PF SamplingFloat Suite", 1), 1);
  EXPECT_EQ(probe.ReleaseCount("PF ColorParamSuite", 1), 1);
  EXPECT_TRUE(probe.AllSuitesReleased());
}

}  // namespace
