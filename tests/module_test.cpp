// The effect as a host meets it: Solvane.so opened with the platform's loader
// and driven through its one export.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "effect_driver.h"
#include "entry.h"
#include "host_probe.h"
#include "host_test_support.h"

namespace {

using host_test::DepthName;
using host_test::FrameParams;
using host_test::PatternLayer;
using host_test::SameBytes;
using host_test::SetFrameParams;

// Renders small frames through the loaded module and compares them byte by byte with the linked-in
// MainEntry, with the same frames rendered on several threads, and with the other render path.
// Every frame goes through RenderFrame, which sets up its own host, effect and layer, so a
// FrameCase and an optional request are all that differ between calls. Each test keeps the module
// in a local declared before whatever uses its entry point, so it is destroyed last. A failed load
// is recorded here and gives null, which the tests assert on before going further.
std::unique_ptr<sim::Module> LoadModule() {
  sim::Result<std::unique_ptr<sim::Module>> module = sim::Module::Load(SOLVANE_MODULE_PATH);
  EXPECT_TRUE(module) << module.Error();
  return module ? std::move(*module) : nullptr;
}

TEST(ModuleTest, LoadsAndAnswersTheSetUpCommands) {
  const std::unique_ptr<sim::Module> module = LoadModule();
  ASSERT_NE(module, nullptr);
  sim::Host host;
  sim::Effect effect(host, module->Entry());

  EXPECT_EQ(effect.GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(host.OutData()->my_version, 0x1A0600u);
  EXPECT_EQ(effect.ParamsSetup(), PF_Err_NONE);
  EXPECT_EQ(host.Registered().size(), 7u);
  std::string about;
  EXPECT_EQ(effect.About(&about), PF_Err_NONE);
  // A reverse search limited to position 0 can match only at the start, so this is a prefix test:
  // whatever follows the second line of the text is left open.
  EXPECT_EQ(about.rfind("Orvandel 1.8.4\rSolvane 2.5, v3.4  (Wintel x64)\r", 0), 0u);
}

TEST(ModuleTest, LetsNoExceptionOut) {
  const std::unique_ptr<sim::Module> module = LoadModule();
  ASSERT_NE(module, nullptr);
  sim::Host host;
  // A copy, so that only this command sees the missing suite and the host's own record keeps its
  // pointer.
  PF_InData in_data = *host.InData();
  in_data.pica_basicP = nullptr;
  EXPECT_EQ(module->Entry()(PF_Cmd_SMART_RENDER, &in_data, host.OutData(), host.Params(), nullptr,
                            nullptr),
            PF_Err_BAD_CALLBACK_PARAM);
}

struct FrameCase {
  sim::Depth depth;
  bool smart;
  A_long burst;
  bool setColor;
  bool haloAlpha;
};

// Serves as test name and as failure message, so every field must show in it: two cases with one
// name would be refused by GoogleTest. {k16, false, 3, true, false} gives "ClassicCenterSetColor"
// followed by the depth's name.
std::string FrameCaseName(const FrameCase& c) {
  // Indexed by burst itself, which counts from 1; slot 0 is only a filler, and burst must stay
  // within 0 to 3.
  const char* bursts[] = {"", "Straight", "Fade", "Center"};
  return std::string(c.smart ? "Smart" : "Classic") + bursts[c.burst] +
         (c.setColor ? "SetColor" : "") + (c.haloAlpha ? "Halo" : "") + DepthName(c.depth);
}

// The full product: 3 depths, 2 render paths, 3 bursts, and both flags on and off, 72 cases in
// all.
std::vector<FrameCase> AllFrames() {
  std::vector<FrameCase> cases;
  for (sim::Depth depth : {sim::Depth::k8, sim::Depth::k16, sim::Depth::kFloat}) {
    for (bool smart : {true, false}) {
      for (A_long burst : {1, 2, 3}) {
        for (bool setColor : {false, true}) {
          for (bool halo : {false, true}) cases.push_back({depth, smart, burst, setColor, halo});
        }
      }
    }
  }
  return cases;
}

constexpr A_long kLayerWidth = 16, kLayerHeight = 12;

// One frame through an entry point on a fresh host.
// A Smart Render's request defaults to the layer.
PF_Err RenderFrame(PF_EntryPointFunc entry, const FrameCase& c, sim::World* output,
                   PF_LRect* maxResult = nullptr, std::optional<PF_LRect> request = {}) {
  sim::Host host;
  sim::Effect effect(host, entry);
  // Expectations rather than assertions, because GoogleTest's fatal assertions cannot be used in a
  // function that returns a value. Set-up runs before the parameters are given their values.
  EXPECT_EQ(effect.GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(effect.ParamsSetup(), PF_Err_NONE);
  // The Center is the middle of the 16 by 12 layer, so rays can leave it on all four sides.
  SetFrameParams(host, {.centerX = 8.0,
                        .centerY = 6.0,
                        .intensity = 120.0,
                        .rayLength = 50.0,
                        .burst = c.burst,
                        .haloAlpha = c.haloAlpha,
                        .setColor = c.setColor,
                        .color = {255, 40, 200, 90}});
  const sim::World layer = PatternLayer(c.depth, kLayerWidth, kLayerHeight, false);
  sim::FrameSettings settings = host_test::AtDepth(c.depth);
  settings.request = request;
  // Only the Smart path fills maxResult; a classic case leaves the caller's rectangle as it was.
  const PF_Err err = c.smart ? effect.SmartRender(layer, settings, output, maxResult)
                             : effect.ClassicRender(layer, settings, output);
  // Checked whatever the render returned, so a command that fails must give its suites back too.
  EXPECT_TRUE(sim::HostProbe(host).AllSuitesReleased());
  return err;
}

class ModuleFrameTest : public testing::TestWithParam<FrameCase> {};

// The module renders exactly what the effect's code renders when linked in.
TEST_P(ModuleFrameTest, RendersAsTheLinkedEffect) {
  const std::unique_ptr<sim::Module> module = LoadModule();
  ASSERT_NE(module, nullptr);
  sim::World fromModule, linked;
  ASSERT_EQ(RenderFrame(module->Entry(), GetParam(), &fromModule), PF_Err_NONE);
  ASSERT_EQ(RenderFrame(MainEntry, GetParam(), &linked), PF_Err_NONE);
  EXPECT_TRUE(SameBytes(fromModule, linked));
  // Guards the comparison above: two empty worlds could match without anything having been
  // rendered.
  EXPECT_GT(fromModule.Bytes().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Frames, ModuleFrameTest, testing::ValuesIn(AllFrames()),
                         [](const auto& info) { return FrameCaseName(info.param); });

// Commands on different host threads share nothing inside the module.
TEST(ModuleConcurrencyTest, FramesRenderedAtOnceOnSeveralThreadsAreTheSerialOnes) {
  const std::unique_ptr<sim::Module> module = LoadModule();
  ASSERT_NE(module, nullptr);
  // Neighbouring frames differ in depth, path or burst, so that state leaking from one command
  // into another would change the bytes.
  const std::vector<FrameCase> frames = {{sim::Depth::k8, true, 2, false, true},
                                         {sim::Depth::k16, false, 3, true, false},
                                         {sim::Depth::kFloat, true, 1, false, false},
                                         {sim::Depth::k8, false, 1, true, true}};
  // Sized before any thread starts: each thread writes only the element of its own index, so no
  // lock is needed and nothing moves under a running thread.
  std::vector<sim::World> serial(frames.size()), concurrent(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(RenderFrame(module->Entry(), frames[i], &serial[i]), PF_Err_NONE);
  }
  std::vector<PF_Err> results(frames.size(), PF_Err_NONE);
  {
    // The jthreads join when the enclosing block ends, so every result is complete before the loop
    // below reads it. The index is captured by value because the loop goes on changing it.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      threads.emplace_back(
          [&, i] { results[i] = RenderFrame(module->Entry(), frames[i], &concurrent[i]); });
    }
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(results[i], PF_Err_NONE);
    EXPECT_TRUE(SameBytes(serial[i], concurrent[i])) << FrameCaseName(frames[i]);
  }
}

template <typename Pixel>
bool Transparent(const sim::World& world, A_long x, A_long y) {
  return world.At<Pixel>(x, y).alpha == 0;
}

// Picks the pixel type from the world's depth at run time. The coordinates count from the buffer's
// corner, not the layer's.
bool TransparentAt(const sim::World& world, A_long x, A_long y) {
  return sim::WithPixelType(world.depth(), [&](auto pixel) {
    return Transparent<typename decltype(pixel)::type>(world, x, y);
  });
}

class ModuleBoundsTest : public testing::TestWithParam<FrameCase> {};

// Rays from the Center outward carry the layer's content past its edges.
TEST_P(ModuleBoundsTest, OutputIsLargerThanTheLayerWhereTheRaysReach) {
  const std::unique_ptr<sim::Module> module = LoadModule();
  ASSERT_NE(module, nullptr);
  sim::World output;
  PF_LRect maxResult{};
  // A request far beyond the layer, cut to what the rays reach.
  ASSERT_EQ(
      RenderFrame(module->Entry(), GetParam(), &output, &maxResult, PF_LRect{-100, -100, 100, 100}),
      PF_Err_NONE);

  // The rectangle is in layer coordinates, with the layer at 0,0 to 16,12, so each side must lie
  // strictly outside it.
  EXPECT_LT(maxResult.left, 0);
  EXPECT_LT(maxResult.top, 0);
  EXPECT_GT(maxResult.right, kLayerWidth);
  EXPECT_GT(maxResult.bottom, kLayerHeight);
  // The request is 200 pixels each way; matching sizes show that it was cut to the reported
  // maximum, which holds as long as the rays reach less than 100 pixels from the layer's corner.
  EXPECT_EQ(output.width(), maxResult.right - maxResult.left);
  EXPECT_EQ(output.height(), maxResult.bottom - maxResult.top);
  // The origin is where the buffer starts in layer coordinates. With an origin_x of -20, layer
  // column -1 is buffer column 19.
  const PF_EffectWorld& world = *output.get();
  // One layer pixel left of the layer, on the Center's row.
  EXPECT_FALSE(TransparentAt(output, -1 - world.origin_x, 6 - world.origin_y));
}

// Smart cases only, since a classic render would leave the maximum rectangle at zero.
INSTANTIATE_TEST_SUITE_P(Depths, ModuleBoundsTest,
                         testing::Values(FrameCase{sim::Depth::k8, true, 2, false, false},
                                         FrameCase{sim::Depth::k16, true, 1, true, false},
                                         FrameCase{sim::Depth::kFloat, true, 2, false, true}),
                         [](const auto& info) { return FrameCaseName(info.param); });

template <typename Pixel>
void ExpectSameOverTheLayer(const sim::World& smart, const sim::World& classic) {
  // The Smart buffer may begin left of and above the layer, while the classic one begins at its
  // corner. With an origin of -20,-10, layer pixel 0,0 is at 20,10 in the Smart buffer and at 0,0
  // in the classic one.
  const A_long ox = smart.get()->origin_x, oy = smart.get()->origin_y;
  for (A_long y = 0; y < kLayerHeight; ++y) {
    for (A_long x = 0; x < kLayerWidth; ++x) {
      const Pixel& a = smart.At<Pixel>(x - ox, y - oy);
      const Pixel& b = classic.At<Pixel>(x, y);
      // Compares bits, not values: in float, zero and negative zero count as different.
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << x << "," << y;
    }
  }
}

class SmartClassicTest : public testing::TestWithParam<FrameCase> {};

// At full resolution with square pixels and the layer as in_data's size, both
// renders place every layer pixel alike.
TEST_P(SmartClassicTest, AgreeOverTheLayer) {
  const std::unique_ptr<sim::Module> module = LoadModule();
  ASSERT_NE(module, nullptr);
  // Both copies get their path set below, so the parameter's own `smart` has no effect on the
  // test.
  FrameCase smartCase = GetParam(), classicCase = GetParam();
  smartCase.smart = true;
  classicCase.smart = false;
  sim::World smart, classic;
  ASSERT_EQ(RenderFrame(module->Entry(), smartCase, &smart), PF_Err_NONE);
  ASSERT_EQ(RenderFrame(module->Entry(), classicCase, &classic), PF_Err_NONE);
  ASSERT_EQ(classic.width(), kLayerWidth);
  ASSERT_GE(smart.width(), kLayerWidth);
  sim::WithPixelType(GetParam().depth, [&](auto pixel) {
    ExpectSameOverTheLayer<typename decltype(pixel)::type>(smart, classic);
  });
}

// Keeps the 36 Smart cases; the classic ones would only repeat the same pairs.
std::vector<FrameCase> SmartFrames() {
  std::vector<FrameCase> cases;
  for (const FrameCase& c : AllFrames()) {
    if (c.smart) cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Frames, SmartClassicTest, testing::ValuesIn(SmartFrames()),
                         [](const auto& info) { return FrameCaseName(info.param); });

}  // namespace
