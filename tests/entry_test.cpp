/*
 * Drives the plug-in's MainEntry against a simulated host and checks the returned error together
 * with what the call left in the host's records. Selectors without a handler, global setup and the
 * about text are called directly; the render tests go through sim::Effect, which is given
 * MainEntry to call. A HostProbe set over the same host counts suites acquired, parameters checked
 * out and pixel loops run, so a test can tell a command that refused early from one that did part
 * of its work. Tests that read parameters call RegisterParams first, and replace or refuse host
 * functions before the effect runs.
 */
#include "entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "effect_identity.h"
#include "host_probe.h"
#include "host_test_support.h"
#include "render.h"
#include "render_call.h"

namespace {

using host_test::PatternLayer;
using host_test::RegisterParams;
using host_test::SameBytes;

// Test names may hold letters, digits and underscores, so a minus sign is spelled out. The value
// is widened to 64 bits before it is negated, because -2147483648 has no positive counterpart in
// 32 bits; it comes out as Minus2147483648.
std::string SelectorName(PF_Cmd cmd) {
  return cmd < 0 ? "Minus" + std::to_string(-static_cast<int64_t>(cmd))
                 : "Selector" + std::to_string(cmd);
}

class UnlistedSelectorTest : public testing::TestWithParam<PF_Cmd> {};

TEST_P(UnlistedSelectorTest, ReturnsZeroAndTouchesNothing) {
  // Not even the records are looked at.
  EXPECT_EQ(MainEntry(GetParam(), nullptr, nullptr, nullptr, nullptr, nullptr), PF_Err_NONE);

  sim::Host host;
  sim::HostProbe probe(host);
  PF_OutData* out_data = host.OutData();
  // Filled with a value that is neither zero nor a likely result, so that even a field cleared to
  // 0 shows in the memcmp below.
  std::memset(out_data, 0x2D, sizeof *out_data);
  PF_OutData before;
  std::memcpy(&before, out_data, sizeof before);
  sim::World output(2, 2, sim::Depth::k8);
  int extra = 0;

  // The same selector once more, now with every record present: the null call above shows that
  // nothing is read, this one that nothing is written.
  EXPECT_EQ(MainEntry(GetParam(), host.InData(), out_data, host.Params(), output.get(), &extra),
            PF_Err_NONE);
  EXPECT_EQ(std::memcmp(out_data, &before, sizeof before), 0);
  EXPECT_TRUE(probe.AcquireLog().empty());
  EXPECT_EQ(probe.CheckoutCount(), 0);
  EXPECT_EQ(probe.FillCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Selectors, UnlistedSelectorTest,
                         testing::Values(2, 3, 5, 6, 7, 8, 9, 10, 12, 15, 16, 17, 18, 19, 20, 21,
                                         22, 25, 26, 1000, -1, -2147483647 - 1),
                         [](const auto& info) { return SelectorName(info.param); });

// The out flags as the host hands them over, and as they have to be after global setup.
struct FlagsCase {
  const char* name;
  PF_OutFlags outFlags;
  PF_OutFlags2 outFlags2;
  PF_OutFlags expectedFlags;
  PF_OutFlags2 expectedFlags2;
};

class GlobalSetupTest : public testing::TestWithParam<FlagsCase> {};

TEST_P(GlobalSetupTest, SetsVersionAndFlagBitsKeepingTheOthers) {
  const FlagsCase& c = GetParam();
  sim::Host host;
  PF_OutData* out_data = host.OutData();
  // The version starts as junk and must be replaced; the parameter count and the message start
  // with values that setup has to leave as they are.
  out_data->my_version = 0xDEAD;
  out_data->out_flags = c.outFlags;
  out_data->out_flags2 = c.outFlags2;
  out_data->num_params = 3;
  std::strcpy(out_data->return_msg, "kept");

  EXPECT_EQ(MainEntry(PF_Cmd_GLOBAL_SETUP, host.InData(), out_data, nullptr, nullptr, nullptr),
            PF_Err_NONE);
  EXPECT_EQ(out_data->my_version, 0x1A0600u);
  EXPECT_EQ(out_data->out_flags, c.expectedFlags);
  EXPECT_EQ(out_data->out_flags2, c.expectedFlags2);
  EXPECT_EQ(out_data->num_params, 3);
  EXPECT_STREQ(out_data->return_msg, "kept");
}

// Setup must OR its bits in: 0x2 becomes 0x08001442 and 0x1 becomes 0x06000001. Plain assignment
// would fail OtherBitsKept, and addition would fail AlreadySet and AllSet, where the bits are
// there beforehand.
INSTANTIATE_TEST_SUITE_P(
    Flags, GlobalSetupTest,
    testing::Values(FlagsCase{"Clear", 0, 0, 0x06000000, 0x08001440},
                    FlagsCase{"OtherBitsKept", 0x1, 0x2, 0x06000001, 0x08001442},
                    FlagsCase{"AlreadySet", 0x06000000, 0x08001440, 0x06000000, 0x08001440},
                    FlagsCase{"AllSet", -1, -1, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The text expected with no earlier message. The credits come from effect_identity and follow a
// change there, while the version lines are spelled out and have to be changed here by hand.
std::string AboutText() {
  return std::string("Orvandel 1.8.4\rSolvane 2.5, v3.4  (Wintel x64)\r") +
         effect_identity::kCopyright + "\r\r" + effect_identity::kDescription;
}

struct AboutCase {
  const char* name;
  std::string returnMsg;
  std::string expected;
};

class AboutTest : public testing::TestWithParam<AboutCase> {};

TEST_P(AboutTest, WritesTheTextWithTheMessageAppended) {
  const AboutCase& c = GetParam();
  sim::Host host;
  PF_OutData* out_data = host.OutData();
  // The handler finds this message in the record it is about to fill, so it has to keep the old
  // text before it writes its own in front.
  std::strcpy(out_data->return_msg, c.returnMsg.c_str());

  EXPECT_EQ(MainEntry(PF_Cmd_ABOUT, host.InData(), out_data, nullptr, nullptr, nullptr),
            PF_Err_NONE);
  EXPECT_EQ(std::string(out_data->return_msg), c.expected);
}

// The last case fills the message with 255 characters, so text and message together are far too
// long; what is left is the about text and as many Ys as fit in 255 characters.
INSTANTIATE_TEST_SUITE_P(Messages, AboutTest,
                         testing::Values(AboutCase{"Empty", "", AboutText()},
                                         AboutCase{"Appended", "X", AboutText() + "X"},
                                         AboutCase{
                                             "CutAt255", std::string(255, 'Y'),
                                             (AboutText() + std::string(255, 'Y')).substr(0, 255)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AboutTest, CreditsAreOneLineEach) {
  for (const char* line : {effect_identity::kCopyright, effect_identity::kDescription}) {
    EXPECT_EQ(std::strpbrk(line, "\r\n"), nullptr) << line;
    EXPECT_GT(std::strlen(line), 0u);
  }
  // Strictly less than 255, so the one-character message of the Appended case still fits uncut.
  EXPECT_LT(AboutText().size(), 255u);
}

// Without a basic suite no RenderCall can be built: 516 before any handler.
class NoBasicSuiteTest : public testing::TestWithParam<PF_Cmd> {};

TEST_P(NoBasicSuiteTest, Gives516WithoutCallingTheHandler) {
  sim::Host host;
  sim::HostProbe probe(host);
  RegisterParams(host);
  // A copy is changed, so the host's own record keeps its suite pointer.
  PF_InData in_data = *host.InData();
  in_data.pica_basicP = nullptr;

  EXPECT_EQ(MainEntry(GetParam(), &in_data, host.OutData(), host.Params(), nullptr, nullptr),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(probe.CheckoutCount(), 0);
  EXPECT_EQ(probe.FillCount(), 0);
  EXPECT_EQ(probe.IterateCount(), 0);
  EXPECT_TRUE(host.UiUpdates().empty());
  EXPECT_TRUE(probe.LayerCheckouts().empty());
}

INSTANTIATE_TEST_SUITE_P(Selectors, NoBasicSuiteTest,
                         testing::Values(PF_Cmd_RENDER, PF_Cmd_USER_CHANGED_PARAM,
                                         PF_Cmd_UPDATE_PARAMS_UI, PF_Cmd_SMART_PRE_RENDER,
                                         PF_Cmd_SMART_RENDER),
                         [](const auto& info) { return SelectorName(info.param); });

// Registering parameters must work without a RenderCall. Seven parameters are registered but
// num_params is 8, since the count includes the input layer at index 0.
TEST(NoBasicSuiteTest, ParamsSetupStillRegisters) {
  sim::Host host;
  PF_InData in_data = *host.InData();
  in_data.pica_basicP = nullptr;

  EXPECT_EQ(
      MainEntry(PF_Cmd_PARAMS_SETUP, &in_data, host.OutData(), host.Params(), nullptr, nullptr),
      PF_Err_NONE);
  EXPECT_EQ(host.Registered().size(), 7u);
  EXPECT_EQ(host.OutData()->num_params, 8);
}

class HighQualityTest : public testing::TestWithParam<PF_Quality> {};

TEST_P(HighQualityTest, OnlyForQualityOne) {
  sim::Host host;
  host.InData()->quality = GetParam();
  const RenderCall call(host.InData(), host.OutData(), host.Params(), nullptr);
  // Exactly one value counts as high quality. With 2, -1 and 100 among the cases, a test for
  // nonzero or for at least 1 would fail.
  EXPECT_EQ(call.highQuality, GetParam() == PF_Quality_HI);
  EXPECT_EQ(call.pixelFormat, PF_PixelFormat_INVALID);
  EXPECT_EQ(call.input, nullptr);
  EXPECT_EQ(call.output, nullptr);
  EXPECT_EQ(call.smartExtra, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Qualities, HighQualityTest, testing::Values(0, 1, 2, -1, 100),
                         [](const auto& info) {
                           return info.param < 0 ? "QualityMinus" + std::to_string(-info.param)
                                                 : "Quality" + std::to_string(info.param);
                         });

// The inner block ends the RenderCall's life before the log is read, so whatever its destructor
// does has already happened by then.
TEST(RenderCallTest, ACommandThatAskedForNoSuiteReleasesNothing) {
  sim::Host host;
  sim::HostProbe probe(host);
  { const RenderCall call(host.InData(), host.OutData(), host.Params(), nullptr); }
  EXPECT_TRUE(probe.AcquireLog().empty());
  EXPECT_TRUE(probe.AllSuitesReleased());
}

// What a callback throws comes back as a result, after the command's suites
// have been released. The throw comes at the Halo Alpha read of a 16-bit
// render, after the colour suite was acquired.
enum class Thrown { OutOfMemory, HostCode, Runtime, Unknown };

// Globals, because the host calls checkout through a plain function pointer that has no room for a
// test's own state. Each test sets both before it renders.
Thrown gThrown = Thrown::Unknown;
PF_Err (*gHostCheckout)(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long,
                        PF_ParamDef*) = nullptr;

// Stands in for the host's checkout: throws for Halo Alpha and passes other parameters on, so the
// render gets as far as it normally would before that read.
PF_Err ThrowingCheckout(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long time, A_long step,
                        A_u_long scale, PF_ParamDef* def) {
  if (index == ToHost(ParamIndex::HaloAlpha)) {
    switch (gThrown) {
      case Thrown::OutOfMemory:
        throw std::bad_alloc();
      case Thrown::HostCode:
        // Thrown as a PF_Err, so the guard can tell a host's code by its type and return it
        // unchanged.
        throw PF_Err{PF_Interrupt_CANCEL};
      case Thrown::Runtime:
        throw std::runtime_error("host trouble");
      case Thrown::Unknown:
        // A double is neither a std::exception nor a PF_Err, so only a catch-all handler stops it.
        throw 2.5;
    }
  }
  return gHostCheckout(effect_ref, index, time, step, scale, def);
}

struct GuardCase {
  const char* name;
  Thrown thrown;
  PF_Err expected;
};

class ExceptionGuardTest : public testing::TestWithParam<GuardCase> {};

TEST_P(ExceptionGuardTest, MapsWhatEscapesAfterReleasingTheSuites) {
  sim::Host host;
  sim::HostProbe probe(host);
  RegisterParams(host);
  gThrown = GetParam().thrown;
  // Saved before the replacement goes in; the other way round, ThrowingCheckout would save and
  // call itself without end.
  gHostCheckout = host.InData()->inter.checkout_param;
  host.InData()->inter.checkout_param = ThrowingCheckout;
  sim::Effect effect(host, MainEntry);
  const sim::World layer = PatternLayer<PF_Pixel16>(4, 4, false);
  sim::World output;

  EXPECT_EQ(effect.ClassicRender(layer, host_test::AtDepth(sim::Depth::k16), &output),
            GetParam().expected);
  // One acquisition shows that the throw came after a suite was held; without it, the check that
  // all were released would pass with nothing to release.
  EXPECT_EQ(probe.AcquireCount("PF ColorParamSuite", 1), 1);
  EXPECT_TRUE(probe.AllSuitesReleased());
  EXPECT_EQ(probe.IterateCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, ExceptionGuardTest,
    testing::Values(GuardCase{"OutOfMemory", Thrown::OutOfMemory, PF_Err_OUT_OF_MEMORY},
                    GuardCase{"HostCode", Thrown::HostCode, PF_Interrupt_CANCEL},
                    GuardCase{"Runtime", Thrown::Runtime, PF_Err_BAD_CALLBACK_PARAM},
                    GuardCase{"Unknown", Thrown::Unknown, PF_Err_BAD_CALLBACK_PARAM}),
    [](const auto& info) { return std::string(info.param.name); });

// Here a suite is refused, with no exception from the host. The colour suite is already held at
// that point and has to be given back on this path too.
TEST(SmartRenderEntryTest, RefusedSamplingSuiteGives516WithEverySuiteReleased) {
  sim::Host host;
  sim::HostProbe probe(host);
  RegisterParams(host);
  probe.RefuseSuite("PF Sampling16 Suite");
  sim::Effect effect(host, MainEntry);
  const sim::World layer = PatternLayer<PF_Pixel16>(6, 4, false);
  sim::World output;

  EXPECT_EQ(effect.SmartRender(layer, host_test::AtDepth(sim::Depth::k16), &output),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(probe.AcquireCount("PF ColorParamSuite", 1), 1);
  EXPECT_TRUE(probe.AllSuitesReleased());
  EXPECT_EQ(probe.IterateCount(), 0);
}

// Renders one layer twice, through the entry point and by calling Render8 directly, and expects
// the same bytes. A wrong choice of input layer in the entry point would show as a difference.
TEST(ClassicRenderEntryTest, RendersTheInputLayerOfTheParameterArray) {
  sim::Host host;
  RegisterParams(host);
  host_test::SetPoint(host, ParamIndex::Center, 2.0, 3.0);
  sim::Effect effect(host, MainEntry);
  const sim::World layer = PatternLayer<PF_Pixel>(8, 6, false);
  sim::World viaEntry;
  ASSERT_EQ(effect.ClassicRender(layer, {}, &viaEntry), PF_Err_NONE);

  // The direct render needs an output of the right size beforehand, whereas viaEntry starts empty
  // and is filled through ClassicRender.
  sim::World direct(8, 6, sim::Depth::k8);
  RenderCall call(host.InData(), host.OutData(), host.Params(), direct.get());
  // The layer is handed over here without the parameter array, which is the one thing the entry
  // point has to look up itself. The cast is needed because the field is not const.
  call.input = const_cast<PF_EffectWorld*>(layer.get());
  ASSERT_EQ(Render8(call), PF_Err_NONE);
  EXPECT_TRUE(SameBytes(viaEntry, direct));
}

}  // namespace
