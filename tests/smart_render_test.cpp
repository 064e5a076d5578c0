/*
 * Runs SmartRender, QueryPixelFormat and RenderByPixelFormat on the simulated host, with checkout
 * callbacks of the test's own. The fixture points gCheckouts at its Checkouts before each test,
 * and the callbacks take their worlds and error codes from there. The tests then compare the
 * RenderCall's fields, the output's bytes and the probe's counts. Those counts show how far a
 * render got: a failed checkout, an empty request or a world without pixels ends it before the
 * format is asked for, and an unknown format ends it before a parameter is checked out.
 */
#include "smart_render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AE_EffectPixelFormat.h"
#include "entry.h"
#include "host_probe.h"
#include "host_test_support.h"
#include "render_call.h"

namespace {

using host_test::PatternLayer;
using host_test::RegisterParams;
using host_test::SameBytes;

// What the test's Smart Render callbacks hand out.
struct Checkouts {
  PF_EffectWorld* input = nullptr;
  PF_EffectWorld* output = nullptr;
  PF_Err inputErr = PF_Err_NONE;
  PF_Err outputErr = PF_Err_NONE;
  // Keeps the ids in the order of the calls, so one comparison checks both their number and their
  // values.
  std::vector<A_long> inputIds;
  int outputCalls = 0;
  int checkins = 0;
};

// The callbacks are plain functions and cannot hold a pointer to the fixture, so they reach it
// through this. It is set on the thread that runs SetUp. On another thread it would be null and
// the callbacks would crash.
thread_local Checkouts* gCheckouts = nullptr;

// A refused checkout still hands out its world, to show that it is not taken.
PF_Err CheckoutLayerPixels(PF_ProgPtr, A_long checkout_idL, PF_EffectWorld** pixels) {
  gCheckouts->inputIds.push_back(checkout_idL);
  *pixels = gCheckouts->input;
  return gCheckouts->inputErr;
}
PF_Err CheckinLayerPixels(PF_ProgPtr, A_long) {
  // Counted so that a test can show that SmartRender leaves the layer checked out.
  ++gCheckouts->checkins;
  return PF_Err_NONE;
}
PF_Err CheckoutOutput(PF_ProgPtr, PF_EffectWorld** output) {
  ++gCheckouts->outputCalls;
  *output = gCheckouts->output;
  return gCheckouts->outputErr;
}

class SmartRenderTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterParams(host_);
    gCheckouts = &checkouts_;
    // The callbacks hand out the raw structs inside layer_ and output_, so both worlds must stay
    // alive and in place for the whole test.
    checkouts_.input = layer_.get();
    checkouts_.output = output_.get();
    // A pattern other than zero tells an output that was left alone from one that was cleared.
    host_test::Paint(output_, std::byte{0x3C});
    extra_.input = &input_;
    extra_.cb = &callbacks_;
    // The request covers the whole 6 by 5 layer. Tests of empty requests replace it.
    input_.output_request.rect = {0, 0, 6, 5};
  }
  void TearDown() override { gCheckouts = nullptr; }

  // The output world is as painted and no parameter or format was asked for.
  void ExpectNothingRendered(const sim::World& before) {
    EXPECT_TRUE(SameBytes(output_, before));
    EXPECT_EQ(probe_.CheckoutCount(), 0);
    EXPECT_EQ(probe_.PixelFormatQueries(), 0);
    EXPECT_EQ(probe_.IterateCount(), 0);
  }

  // The host is declared before the probe because members are initialised in this order and the
  // probe is constructed from the host.
  sim::Host host_;
  sim::HostProbe probe_{host_};
  sim::World layer_ = PatternLayer<PF_Pixel>(6, 5, false);
  sim::World output_{6, 5, sim::Depth::k8};
  Checkouts checkouts_;
  PF_SmartRenderInput input_{};
  // Initialised by position: layer pixels out, layer pixels in, output out.
  PF_SmartRenderCallbacks callbacks_{CheckoutLayerPixels, CheckinLayerPixels, CheckoutOutput};
  PF_SmartRenderExtra extra_{};
};

TEST_F(SmartRenderTest, RendersTheCheckedOutWorlds) {
  // The output is null because SmartRender has to put in the world it checks out.
  RenderCall call(host_.InData(), host_.OutData(), host_.Params(), nullptr);
  EXPECT_EQ(SmartRender(call, &extra_), PF_Err_NONE);

  // The layer is checked out once, under id 0, the id that the effect's pre-render has to use as
  // well.
  EXPECT_EQ(checkouts_.inputIds, std::vector<A_long>{0});
  EXPECT_EQ(checkouts_.outputCalls, 1);
  EXPECT_EQ(checkouts_.checkins, 0);
  // After a successful checkout the call holds both worlds and the extra, which the rendering code
  // reads from there.
  EXPECT_EQ(call.input, layer_.get());
  EXPECT_EQ(call.output, output_.get());
  EXPECT_EQ(call.smartExtra, &extra_);
  EXPECT_EQ(call.pixelFormat, PF_PixelFormat_ARGB32);
  EXPECT_EQ(probe_.IterateCount(), 1);
  EXPECT_EQ(probe_.PixelFormatQueries(), 1);
}

struct EmptyCase {
  const char* name;
  PF_LRect rect;
};

// SmartRenderTest already derives from testing::Test, so the parameter comes from
// WithParamInterface. TestWithParam would bring in a second Test base.
class EmptyRequestTest : public SmartRenderTest, public testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyRequestTest, ClearsTheOutputThroughFillWithoutReadingAnything) {
  input_.output_request.rect = GetParam().rect;
  RenderCall call(host_.InData(), host_.OutData(), host_.Params(), nullptr);

  EXPECT_EQ(SmartRender(call, &extra_), PF_Err_NONE);

  // The output is checked out even for an empty request, since it has to be cleared, and that is
  // done by the host's fill.
  EXPECT_EQ(probe_.FillCount(), 1);
  for (std::byte b : output_.Bytes()) ASSERT_EQ(b, std::byte{0});
  EXPECT_EQ(probe_.CheckoutCount(), 0);
  EXPECT_EQ(probe_.PixelFormatQueries(), 0);
  EXPECT_EQ(probe_.IterateCount(), 0);
  // Fill is reached through the utils callbacks and needs no suite, so none may have been
  // acquired.
  EXPECT_TRUE(probe_.AcquireLog().empty());
}

// A request is empty when right is not beyond left or bottom not beyond top, so inverted edges
// count too. In the last case bottom - top would be -2147483648 - 5, which overflows, so the edges
// have to be compared and not subtracted. The lowest value is written as a difference because
// 2147483648 does not fit in an int.
INSTANTIATE_TEST_SUITE_P(Requests, EmptyRequestTest,
                         testing::Values(EmptyCase{"LeftEqualsRight", {4, 0, 4, 5}},
                                         EmptyCase{"TopEqualsBottom", {0, 3, 6, 3}},
                                         EmptyCase{"LeftBeyondRight", {6, 0, 0, 5}},
                                         EmptyCase{"NegativeLeftBeyondRight", {-2, -1, -5, 4}},
                                         EmptyCase{"BottomAtTheLowestValue",
                                                   {0, 5, 6, -2147483647 - 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmartRenderTest, EmptyRequestReturnsWhatFillReturns) {
  input_.output_request.rect = {0, 0, 0, 0};
  probe_.FailCallback(sim::Callback::Fill, PF_Err_INTERNAL_STRUCT_DAMAGED);
  RenderCall call(host_.InData(), host_.OutData(), host_.Params(), nullptr);

  // The clearing is the whole job here, so its error becomes the result of the render.
  EXPECT_EQ(SmartRender(call, &extra_), PF_Err_INTERNAL_STRUCT_DAMAGED);
}

// Worlds without pixels: result 0 and nothing rendered.
struct SizeCase {
  const char* name;
  // Picks the world that gets the size below. The other one keeps its 6 by 5 pixels.
  bool onInput;
  A_long width, height;
};

class ZeroSizedWorldTest : public SmartRenderTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(ZeroSizedWorldTest, ReturnsZeroUntouched) {
  const SizeCase& c = GetParam();
  // Copies the struct but not the pixels: the data pointer still leads to the fixture's world, so
  // a stray write would show up in output_.
  PF_EffectWorld resized = *(c.onInput ? layer_.get() : output_.get());
  resized.width = c.width;
  resized.height = c.height;
  (c.onInput ? checkouts_.input : checkouts_.output) = &resized;
  const sim::World before = output_;
  RenderCall call(host_.InData(), host_.OutData(), host_.Params(), nullptr);

  EXPECT_EQ(SmartRender(call, &extra_), PF_Err_NONE);

  ExpectNothingRendered(before);
  // Unlike an empty request, a world without pixels is not even cleared.
  EXPECT_EQ(probe_.FillCount(), 0);
}

// OutputNegative shows that a size below zero is treated like zero and is not an error.
INSTANTIATE_TEST_SUITE_P(Sizes, ZeroSizedWorldTest,
                         testing::Values(SizeCase{"OutputZeroHigh", false, 6, 0},
                                         SizeCase{"OutputZeroWide", false, 0, 5},
                                         SizeCase{"OutputNegative", false, 6, -1},
                                         SizeCase{"InputZeroWide", true, 0, 5},
                                         SizeCase{"InputZeroHigh", true, 6, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused checkout, or one without a world, leaves the call as it was.
struct CheckoutCase {
  const char* name;
  PF_Err inputErr, outputErr;
  // Absent means that the callback reports success but hands out a null world.
  bool inputAbsent, outputAbsent;
  PF_Err expected;
  // Tells whether SmartRender got as far as asking for the output.
  int outputCalls;
};

class CheckoutFailureTest : public SmartRenderTest,
                            public testing::WithParamInterface<CheckoutCase> {};

TEST_P(CheckoutFailureTest, LeavesTheCallUnchanged) {
  const CheckoutCase& c = GetParam();
  checkouts_.inputErr = c.inputErr;
  checkouts_.outputErr = c.outputErr;
  if (c.inputAbsent) checkouts_.input = nullptr;
  if (c.outputAbsent) checkouts_.output = nullptr;
  // Copied before the render, so that the bytes can be compared afterwards.
  const sim::World before = output_;
  RenderCall call(host_.InData(), host_.OutData(), host_.Params(), nullptr);

  EXPECT_EQ(SmartRender(call, &extra_), c.expected);

  EXPECT_EQ(checkouts_.outputCalls, c.outputCalls);
  // The callback does hand out a world along with its error, so a null here proves that the error
  // was looked at first. The fields are filled in only once both worlds are there, so one good
  // checkout alone does not change the call.
  EXPECT_EQ(call.input, nullptr);
  EXPECT_EQ(call.output, nullptr);
  EXPECT_EQ(call.smartExtra, nullptr);
  ExpectNothingRendered(before);
  EXPECT_EQ(probe_.FillCount(), 0);
}

// The layer is asked for first, so when it is refused the output is not asked for at all. A null
// layer without an error does not stop the second checkout, hence one output call in NoInput. A
// refusal returns the callback's own code, while a missing world returns 0.
INSTANTIATE_TEST_SUITE_P(Checkouts, CheckoutFailureTest,
                         testing::Values(CheckoutCase{"InputRefused", PF_Interrupt_CANCEL, 0, false,
                                                      false, PF_Interrupt_CANCEL, 0},
                                         CheckoutCase{"OutputRefused", 0, PF_Err_OUT_OF_MEMORY,
                                                      false, false, PF_Err_OUT_OF_MEMORY, 1},
                                         CheckoutCase{"NoInput", 0, 0, true, false, PF_Err_NONE, 1},
                                         CheckoutCase{"NoOutput", 0, 0, false, true, PF_Err_NONE,
                                                      1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without "PF World Suite" the format follows PF_WorldFlag_DEEP.
struct FallbackCase {
  const char* name;
  sim::Depth depth;
  PF_PixelFormat expected;
};

class WorldSuiteFallbackTest : public SmartRenderTest,
                               public testing::WithParamInterface<FallbackCase> {};

TEST_P(WorldSuiteFallbackTest, FormatFollowsTheDeepFlag) {
  const FallbackCase& c = GetParam();
  // The name alone is refused, so QueryPixelFormat gets no suite and has to decide from the
  // world's flags.
  probe_.RefuseSuite("PF World Suite");
  sim::World output(3, 2, c.depth);
  RenderCall call(host_.InData(), host_.OutData(), host_.Params(), output.get());

  EXPECT_EQ(QueryPixelFormat(call), c.expected);
  // The fallback answer is stored in the call just like one from the host.
  EXPECT_EQ(call.pixelFormat, c.expected);
  EXPECT_EQ(probe_.PixelFormatQueries(), 0);
  // An acquisition that was refused must not be followed by a release, which would unbalance the
  // ledger.
  EXPECT_TRUE(probe_.AllSuitesReleased());
}

// A float world does not carry the deep flag, so without the suite it looks like an 8-bit world
// and gets ARGB32.
INSTANTIATE_TEST_SUITE_P(
    Worlds, WorldSuiteFallbackTest,
    testing::Values(FallbackCase{"Deep", sim::Depth::k16, PF_PixelFormat_ARGB64},
                    FallbackCase{"NotDeep", sim::Depth::k8, PF_PixelFormat_ARGB32},
                    FallbackCase{"FloatIsNeverGuessed", sim::Depth::kFloat, PF_PixelFormat_ARGB32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmartRenderTest, WithoutWorldSuiteADeepOutputRendersAt16Bits) {
  probe_.RefuseSuite("PF World Suite");
  sim::World layer = PatternLayer<PF_Pixel16>(6, 5, false);
  sim::World output(6, 5, sim::Depth::k16);
  checkouts_.input = layer.get();
  checkouts_.output = output.get();
  RenderCall call(host_.InData(), host_.OutData(), host_.Params(), nullptr);

  EXPECT_EQ(SmartRender(call, &extra_), PF_Err_NONE);
  EXPECT_EQ(call.pixelFormat, PF_PixelFormat_ARGB64);
  // Acquiring the 16-bit sampling suite shows that the render really took the 16-bit path and did
  // not just store the format.
  EXPECT_EQ(probe_.AcquireCount("PF Sampling16 Suite", 1), 1);
  EXPECT_EQ(probe_.IterateCount(), 1);
}

class UnknownFormatTest : public SmartRenderTest,
                          public testing::WithParamInterface<PF_PixelFormat> {};

TEST_P(UnknownFormatTest, Gives516WithoutRendering) {
  probe_.SetReportedPixelFormat(GetParam());
  const sim::World before = output_;
  RenderCall call(host_.InData(), host_.OutData(), host_.Params(), nullptr);

  // PF_Err_BAD_CALLBACK_PARAM is the 516 in the test's name.
  EXPECT_EQ(SmartRender(call, &extra_), PF_Err_BAD_CALLBACK_PARAM);

  EXPECT_TRUE(SameBytes(output_, before));
  // The format is decided before any parameter is checked out, so no checkin is owed on this path.
  EXPECT_EQ(probe_.CheckoutCount(), 0);
  EXPECT_EQ(probe_.IterateCount(), 0);
  EXPECT_EQ(probe_.PixelFormatQueries(), 1);
  EXPECT_TRUE(probe_.AllSuitesReleased());
}

INSTANTIATE_TEST_SUITE_P(Formats, UnknownFormatTest,
                         testing::Values(PF_PixelFormat_INVALID, 0x12345678, 0),
                         [](const auto& info) {
                           // GoogleTest wants unique names made of letters, digits and
                           // underscores, so each value is mapped to a word.
                           switch (info.param) {
                             case PF_PixelFormat_INVALID:
                               return std::string("Invalid");
                             case 0:
                               return std::string("Zero");
                           }
                           return std::string("Unknown");
                         });

TEST_F(SmartRenderTest, FormatIsAskedOncePerCommand) {
  RenderCall call(host_.InData(), host_.OutData(), host_.Params(), output_.get());
  EXPECT_EQ(QueryPixelFormat(call), PF_PixelFormat_ARGB32);
  // The second call is answered from call.pixelFormat, where the first one left its result.
  EXPECT_EQ(QueryPixelFormat(call), PF_PixelFormat_ARGB32);
  EXPECT_EQ(probe_.PixelFormatQueries(), 1);
  // Held only around its one call.
  EXPECT_EQ(probe_.AcquireCount("PF World Suite", 2), 1);
  EXPECT_EQ(probe_.ReleaseCount("PF World Suite", 2), 1);
}

TEST_F(SmartRenderTest, AnInvalidAnswerIsAskedAgain) {
  probe_.SetReportedPixelFormat(PF_PixelFormat_INVALID);
  RenderCall call(host_.InData(), host_.OutData(), host_.Params(), output_.get());
  EXPECT_EQ(QueryPixelFormat(call), PF_PixelFormat_INVALID);
  // PF_PixelFormat_INVALID also stands for not asked yet, so this answer cannot be remembered and
  // the host is asked a second time.
  EXPECT_EQ(QueryPixelFormat(call), PF_PixelFormat_INVALID);
  EXPECT_EQ(probe_.PixelFormatQueries(), 2);
}

TEST_F(SmartRenderTest, WithoutAnOutputNothingIsAsked) {
  RenderCall call(host_.InData(), host_.OutData(), host_.Params(), nullptr);
  // Without a world there is nothing to ask about, so the function returns before it acquires the
  // suite, as the empty log shows.
  EXPECT_EQ(QueryPixelFormat(call), PF_PixelFormat_INVALID);
  EXPECT_EQ(probe_.PixelFormatQueries(), 0);
  EXPECT_TRUE(probe_.AcquireLog().empty());
}

TEST_F(SmartRenderTest, RefusedFormatQueryLeavesItInvalid) {
  probe_.FailCallback(sim::Callback::GetPixelFormat, PF_Err_INTERNAL_STRUCT_DAMAGED);
  RenderCall call(host_.InData(), host_.OutData(), host_.Params(), output_.get());
  // The host's own error does not come through. The format just stays invalid, and rendering
  // answers that as it does any format it does not know.
  EXPECT_EQ(RenderByPixelFormat(call), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(probe_.IterateCount(), 0);
}

// The classic render skips the empty-request and size tests.
TEST_F(SmartRenderTest, ClassicRenderDispatchesWhateverTheWorldSize) {
  // SmartRender would return for this height of 0 without asking for a format or a parameter.
  sim::World empty(6, 0, sim::Depth::k8);
  host_.SetLayer(&layer_);

  EXPECT_EQ(MainEntry(PF_Cmd_RENDER, host_.InData(), host_.OutData(), host_.Params(), empty.get(),
                      nullptr),
            PF_Err_NONE);
  EXPECT_EQ(probe_.PixelFormatQueries(), 1);
  // The parameters are checked out although there is no row to render, which shows that the size
  // was not tested first.
  EXPECT_EQ(probe_.CheckoutCount(), 7);
  EXPECT_EQ(probe_.FillCount(), 0);
}

}  // namespace
