/*
 * Runs the three render functions against a simulated host and checks the pixels written, the
 * parameter reads, the suites acquired and released, and the errors returned. A test registers
 * parameters through Prepare, wires a patterned layer and an output world into a RenderCall,
 * renders, and then inspects the output and the host's probe. ForDepth and RenderAt turn a depth
 * known at run time into a pixel type, so one test body serves 8-bit, 16-bit and float. A
 * RenderCall holds its sampling suite until it is destroyed, which is why several tests close a
 * block around it before they look at releases.
 */
#include "render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "AE_EffectCBSuites.h"
#include "entry.h"
#include "host_probe.h"
#include "host_test_support.h"
#include "ray_kernels.h"
#include "render_call.h"
#include "render_setup.h"
#include "samplers.h"

namespace {

using host_test::DepthName;
using host_test::FrameParams;
using host_test::PatternLayer;
using host_test::RegisterParams;
using host_test::SameBytes;
using host_test::SetFrameParams;

// The stored 8-bit colour and the host's float answer, chosen so that every
// depth's colour is known exactly.
constexpr PF_Pixel kStoredColor{255, 128, 64, 32};
constexpr PF_PixelFloat kHostFloatColor{1.0f, 0.5f, 0.25f, 0.125f};

// Declared without a body, so a pixel type with no specialization below fails to compile.
template <typename Pixel>
struct Depth;

template <>
struct Depth<PF_Pixel> {
  static PF_Err Render(RenderCall& call) { return Render8(call); }
  static constexpr SubpixelSampler<PF_Pixel> kSampler = sim::subpixel_sample;
  static constexpr PF_Pixel kColor = kStoredColor;
};
template <>
struct Depth<PF_Pixel16> {
  static PF_Err Render(RenderCall& call) { return Render16(call); }
  static constexpr SubpixelSampler<PF_Pixel16> kSampler = sim::subpixel_sample16;
  // The float answer times 32768: 0.5 gives 16384 for red. Scaling the stored 8-bit red instead,
  // 128 x 32768 / 255, would give about 16448, so a render that used the wrong source would fail.
  static constexpr PF_Pixel16 kColor{32768, 16384, 8192, 4096};
};
template <>
struct Depth<PF_PixelFloat> {
  static PF_Err Render(RenderCall& call) { return RenderFloat(call); }
  static constexpr SubpixelSampler<PF_PixelFloat> kSampler = sim::subpixel_sample_float;
  static constexpr PF_PixelFloat kColor = kHostFloatColor;
};

template <typename Body>
void ForDepth(sim::Depth depth, Body&& body) {
  // WithPixelType hands over a tag whose nested type is the pixel type. The body has no argument
  // to deduce it from, so its call operator is named with the type spelled out.
  sim::WithPixelType(
      depth, [&](auto pixel) { body.template operator()<typename decltype(pixel)::type>(); });
}

PF_Err RenderAt(sim::Depth depth, RenderCall& call) {
  PF_Err err = PF_Err_NONE;
  ForDepth(depth, [&]<typename Pixel>() { err = Depth<Pixel>::Render(call); });
  return err;
}

// A host with the parameters registered, the frame's values stored and the
// colour answers above.
void Prepare(sim::Host& host, const FrameParams& frame) {
  RegisterParams(host);
  // The colour is overwritten whatever the caller put in `frame`, because Depth's kColor values
  // hold just for this stored colour and float answer.
  FrameParams withColor = frame;
  withColor.color = kStoredColor;
  SetFrameParams(host, withColor);
  sim::HostProbe(host).SetFloatColorAnswer(kHostFloatColor);
}

const char* BurstName(A_long burst) {
  switch (burst) {
    case 1:
      return "Straight";
    case 2:
      return "Fade";
    case 3:
      return "Center";
  }
  return "Outside";
}

// How the host renders the frame, beyond full quality at full resolution
// with square pixels.
struct Rendering {
  const char* name = "";
  PF_Quality quality = PF_Quality_HI;
  PF_RationalScale downsampleX{1, 1}, downsampleY{1, 1};
  PF_RationalScale pixelAspect{1, 1};
};

// One combination to run. Cases are filled by position, so swapping two of the bools here would
// change their meaning without a compile error.
struct KernelCase {
  sim::Depth depth;
  A_long burst;
  bool setColor;
  bool haloAlpha;
  bool smart;
  Rendering rendering{};
};

// GoogleTest wants names that are unique and made of letters, digits and underscores. A
// low-quality Fade in a Smart Render becomes FadeInputColorSmartLowQuality followed by the depth's
// name.
std::string KernelCaseName(const KernelCase& c) {
  return std::string(BurstName(c.burst)) + (c.setColor ? "SetColor" : "InputColor") +
         (c.haloAlpha ? "Halo" : "") + (c.smart ? "Smart" : "Classic") + c.rendering.name +
         DepthName(c.depth);
}

// Builds the product of depth, burst and flags. Without halo and smart that is 3 x 3 x 2 = 18
// cases, and with both 3 x 3 x 2 x 2 x 2 = 72.
std::vector<KernelCase> AllKernels(bool withHalo, bool withSmart) {
  std::vector<KernelCase> cases;
  for (sim::Depth depth : {sim::Depth::k8, sim::Depth::k16, sim::Depth::kFloat}) {
    for (A_long burst : {1, 2, 3}) {
      for (bool setColor : {false, true}) {
        for (bool halo : {false, true}) {
          if (halo && !withHalo) continue;
          for (bool smart : {false, true}) {
            if (smart && !withSmart) continue;
            cases.push_back({depth, burst, setColor, halo, smart});
          }
        }
      }
    }
  }
  return cases;
}

// With Ray Length 0 every ray is two samples at the pixel itself and the
// boost is 1, so an opaque layer comes out as it went in, or in the Color.
class RayLengthZeroTest : public testing::TestWithParam<KernelCase> {};

TEST_P(RayLengthZeroTest, EveryPixelKeepsItsInputOrTakesTheColor) {
  const KernelCase& c = GetParam();
  ForDepth(c.depth, [&]<typename Pixel>() {
    sim::Host host;
    Prepare(host, {.centerX = 2.0,
                   .centerY = 1.0,
                   .rayLength = 0.0,
                   .burst = c.burst,
                   .setColor = c.setColor});
    const sim::World layer = PatternLayer<Pixel>(7, 5, true);
    sim::World output(7, 5, sim::kDepthOf<Pixel>);
    // A fill for the render to replace, so that a pixel the kernel skipped shows up in the
    // comparison below.
    host_test::Paint(output, std::byte{0x5A});
    {
      RenderCall call(host.InData(), host.OutData(), host.Params(), output.get());
      call.input = const_cast<PF_EffectWorld*>(layer.get());
      ASSERT_EQ(Depth<Pixel>::Render(call), PF_Err_NONE);
    }
    for (A_long y = 0; y < 5; ++y) {
      for (A_long x = 0; x < 7; ++x) {
        Pixel expected = layer.At<Pixel>(x, y);
        if (c.setColor) {
          // Set Color replaces red, green and blue, while alpha still comes from the layer.
          const auto alpha = expected.alpha;
          expected = Depth<Pixel>::kColor;
          expected.alpha = alpha;
        }
        const Pixel& actual = output.At<Pixel>(x, y);
        EXPECT_EQ(std::memcmp(&actual, &expected, sizeof expected), 0) << x << "," << y;
      }
    }
    EXPECT_EQ(sim::HostProbe(host).IterateCount(), 1);
  });
}

INSTANTIATE_TEST_SUITE_P(Kernels, RayLengthZeroTest, testing::ValuesIn(AllKernels(false, false)),
                         [](const auto& info) { return KernelCaseName(info.param); });

// Every frame parameter reaches the kernel: the render equals the chosen
// kernel applied pixel by pixel to a context built from the known values.
class WholeFrameTest : public testing::TestWithParam<KernelCase> {};

// The expected image is made without the render function: the test builds the RayContext by hand
// and calls the kernel over the output itself. A parameter read wrongly, or a size or origin in
// the wrong place, then gives different bytes.
TEST_P(WholeFrameTest, EqualsTheKernelAppliedToEveryPixel) {
  const KernelCase& c = GetParam();
  ForDepth(c.depth, [&]<typename Pixel>() {
    constexpr sim::Depth kDepth = sim::kDepthOf<Pixel>;
    sim::Host host;
    const FrameParams frame{.centerX = 3.5,
                            .centerY = 2.25,
                            .intensity = 150.0,
                            .rayLength = 40.0,
                            .burst = c.burst,
                            .haloAlpha = c.haloAlpha,
                            .setColor = c.setColor};
    Prepare(host, frame);
    PF_InData* in_data = host.InData();
    // The frame is 8 x 6, the layer 9 x 7 and the output 11 x 9, so taking one size for another
    // changes the context.
    in_data->width = 8;
    in_data->height = 6;
    in_data->quality = c.rendering.quality;
    in_data->downsample_x = c.rendering.downsampleX;
    in_data->downsample_y = c.rendering.downsampleY;
    in_data->pixel_aspect_ratio = c.rendering.pixelAspect;
    // Origins that only a Smart Render takes into account.
    const sim::World layer = PatternLayer<Pixel>(9, 7, false, -2, -1);
    sim::World output(11, 9, kDepth, -3, -2);
    host_test::Paint(output, std::byte{0x21});
    // Taken after the fill and before the render, so both images start from the same bytes.
    sim::World expected = output;
    PF_SmartRenderExtra smartExtra{};
    {
      RenderCall call(in_data, host.OutData(), host.Params(), output.get());
      call.input = const_cast<PF_EffectWorld*>(layer.get());
      // Setting this pointer is what selects a Smart Render here; the struct behind it is zeroed.
      if (c.smart) call.smartExtra = &smartExtra;
      ASSERT_EQ(Depth<Pixel>::Render(call), PF_Err_NONE);
    }

    // The order is input size, input origin, output origin and frame size. A classic render
    // expects 0 for the origins although both worlds have them set, which checks that they are
    // ignored there.
    const RenderGeometry geometry = c.smart ? RenderGeometry{9, 7, -2, -1, -3, -2, 8, 6}
                                            : RenderGeometry{9, 7, 0, 0, 0, 0, 8, 6};
    RayHost<Pixel> rayHost{in_data->effect_ref, sim::SamplerParamsFor(layer.get()), in_data,
                           Depth<Pixel>::kSampler};
    RayContext<Pixel> context{};
    BuildRayContext(ComputeScaleFactors(c.rendering.downsampleX, c.rendering.downsampleY,
                                        c.rendering.pixelAspect),
                    {frame.centerX, frame.centerY, frame.intensity, frame.rayLength,
                     static_cast<BurstMode>(frame.burst), frame.haloAlpha},
                    Depth<Pixel>::kColor, geometry, c.smart, c.rendering.quality == PF_Quality_HI,
                    sim::SquareRoot, rayHost, &context);
    const RayKernel<Pixel> kernel = ChooseRayKernel<Pixel>(static_cast<BurstMode>(frame.burst),
                                                           frame.setColor, frame.haloAlpha);
    // Calling a null kernel in the loop below would crash the test program, so the test stops here
    // instead.
    ASSERT_NE(kernel, nullptr);
    for (A_long y = 0; y < expected.height(); ++y) {
      for (A_long x = 0; x < expected.width(); ++x) {
        // The input pixel is null: a kernel has to fetch its samples through the context's
        // sampler, and one that read this argument would crash.
        kernel(&context, x, y, nullptr, &expected.template At<Pixel>(x, y));
      }
    }
    EXPECT_TRUE(SameBytes(output, expected));
    EXPECT_EQ(sim::HostProbe(host).IterateCount(), 1);
    // Checked after the block above, since the sampling suite is held until the RenderCall is
    // gone.
    EXPECT_TRUE(sim::HostProbe(host).AllSuitesReleased());
  });
}

// Gives 18 cases: three renderings at three depths, under two kernels that differ in burst and in
// each flag.
std::vector<KernelCase> RenderingCases() {
  // The two downsample ratios differ, 1/2 against 1/3, so swapping x and y would show.
  const Rendering renderings[] = {
      {.name = "LowQuality", .quality = PF_Quality_LO},
      {.name = "Downsampled", .downsampleX = {1, 2}, .downsampleY = {1, 3}},
      {.name = "WidePixels", .pixelAspect = {2, 1}}};
  std::vector<KernelCase> cases;
  for (sim::Depth depth : {sim::Depth::k8, sim::Depth::k16, sim::Depth::kFloat}) {
    for (const Rendering& rendering : renderings) {
      cases.push_back({depth, 2, false, false, true, rendering});
      cases.push_back({depth, 3, true, true, false, rendering});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kernels, WholeFrameTest, testing::ValuesIn(AllKernels(true, true)),
                         [](const auto& info) { return KernelCaseName(info.param); });
INSTANTIATE_TEST_SUITE_P(Renderings, WholeFrameTest, testing::ValuesIn(RenderingCases()),
                         [](const auto& info) { return KernelCaseName(info.param); });

// The parameters are read in one order at every depth, each checked in.
class ReadOrderTest : public testing::TestWithParam<sim::Depth> {};

// The log holds parameter indices, in the order spelled out by the test's name: Ray Length is 3,
// Center 1 and Set Color 6. Seven checkins against seven checkouts leave none open.
TEST_P(ReadOrderTest, RayLengthCenterBurstIntensityColorHaloSetColor) {
  sim::Host host;
  sim::HostProbe probe(host);
  Prepare(host, {});
  const sim::World layer = PatternLayer(GetParam(), 4, 4, false);
  sim::World output(4, 4, GetParam());
  {
    RenderCall call(host.InData(), host.OutData(), host.Params(), output.get());
    call.input = const_cast<PF_EffectWorld*>(layer.get());
    ASSERT_EQ(RenderAt(GetParam(), call), PF_Err_NONE);
  }
  EXPECT_EQ(probe.CheckoutLog(), (std::vector<PF_ParamIndex>{3, 1, 4, 2, 7, 5, 6}));
  EXPECT_EQ(probe.CheckinCount(), 7);
}

INSTANTIATE_TEST_SUITE_P(Depths, ReadOrderTest,
                         testing::Values(sim::Depth::k8, sim::Depth::k16, sim::Depth::kFloat),
                         [](const auto& info) { return std::string(DepthName(info.param)); });

// No kernel for a Burst value outside 1 to 3: nothing iterated, nothing written.
struct OutsideBurstCase {
  sim::Depth depth;
  A_long burst;
};

class OutsideBurstTest : public testing::TestWithParam<OutsideBurstCase> {};

// The parameters are still read, as the seven checkouts show, and the result is success: an
// unknown Burst leaves the frame alone and is not an error.
TEST_P(OutsideBurstTest, ReturnsZeroAndWritesNothing) {
  const OutsideBurstCase& c = GetParam();
  sim::Host host;
  sim::HostProbe probe(host);
  Prepare(host, {.burst = c.burst});
  const sim::World layer = PatternLayer(c.depth, 5, 4, false);
  sim::World output(5, 4, c.depth);
  host_test::Paint(output, std::byte{0x77});
  const sim::World before = output;
  {
    RenderCall call(host.InData(), host.OutData(), host.Params(), output.get());
    call.input = const_cast<PF_EffectWorld*>(layer.get());
    EXPECT_EQ(RenderAt(c.depth, call), PF_Err_NONE);
  }
  EXPECT_TRUE(SameBytes(output, before));
  EXPECT_EQ(probe.IterateCount(), 0);
  EXPECT_EQ(probe.CheckoutCount(), 7);
  EXPECT_TRUE(probe.AllSuitesReleased());
}

// 0 and 4 sit just outside the valid range on either side; -1 and 1000 lie further out.
INSTANTIATE_TEST_SUITE_P(
    Values, OutsideBurstTest,
    testing::Values(OutsideBurstCase{sim::Depth::k8, 0}, OutsideBurstCase{sim::Depth::k8, 4},
                    OutsideBurstCase{sim::Depth::k16, 0}, OutsideBurstCase{sim::Depth::k16, -1},
                    OutsideBurstCase{sim::Depth::kFloat, 4},
                    OutsideBurstCase{sim::Depth::kFloat, 1000}),
    [](const auto& info) {
      // A minus sign is not allowed in a test name, so -1 becomes BurstMinus1.
      return std::string("Burst") + (info.param.burst < 0 ? "Minus" : "") +
             std::to_string(info.param.burst < 0 ? -info.param.burst : info.param.burst) + "_" +
             DepthName(info.param.depth);
    });

// A suite the host refuses ends the command with 516 through the entry point,
// after the parameter reads, with every suite of the command released.
struct RefusedSuiteCase {
  const char* name;
  sim::Depth depth;
  const char* suite;
  A_long burst;
};

class RefusedSuiteTest : public testing::TestWithParam<RefusedSuiteCase> {};

// Goes through MainEntry, so the error also has to survive the command dispatch. A full read log
// with no iteration places the failure between the parameter reads and the first pixel.
TEST_P(RefusedSuiteTest, Gives516WithEverySuiteReleased) {
  const RefusedSuiteCase& c = GetParam();
  sim::Host host;
  sim::HostProbe probe(host);
  Prepare(host, {.burst = c.burst});
  probe.RefuseSuite(c.suite);
  sim::Effect effect(host, MainEntry);
  const sim::World layer = PatternLayer(c.depth, 6, 5, false);
  sim::World output;

  EXPECT_EQ(effect.ClassicRender(layer, host_test::AtDepth(c.depth), &output),
            PF_Err_BAD_CALLBACK_PARAM);

  EXPECT_EQ(probe.CheckoutLog(), (std::vector<PF_ParamIndex>{3, 1, 4, 2, 7, 5, 6}));
  EXPECT_EQ(probe.IterateCount(), 0);
  // Guards the next check, which would also pass if no suite had been asked for.
  EXPECT_FALSE(probe.AcquireLog().empty());
  EXPECT_TRUE(probe.AllSuitesReleased());
}

// Sampling16BurstOutside pairs a refused sampling suite with Burst 9, which by itself would
// succeed without drawing. It still expects 516, so the sampling suite must be acquired before the
// missing kernel ends the render. In IterateFloat the sampling suite is granted, and it has to be
// released although the iteration cannot start.
INSTANTIATE_TEST_SUITE_P(
    Suites, RefusedSuiteTest,
    testing::Values(
        RefusedSuiteCase{"Sampling8", sim::Depth::k8, "PF Sampling8 Suite", 1},
        RefusedSuiteCase{"Sampling16", sim::Depth::k16, "PF Sampling16 Suite", 2},
        RefusedSuiteCase{"SamplingFloat", sim::Depth::kFloat, "PF SamplingFloat Suite", 3},
        RefusedSuiteCase{"Sampling16BurstOutside", sim::Depth::k16, "PF Sampling16 Suite", 9},
        RefusedSuiteCase{"IterateFloat", sim::Depth::kFloat, "PF iterateFloat Suite", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// `call` is still alive when the counts are read, which separates two lifetimes: the iteration
// suite comes and goes inside RenderFloat, while the sampling suite is released when `call` is
// destroyed.
TEST(RefusedSuiteTest, FloatIterationSuiteIsHeldForItsOneCallOnly) {
  sim::Host host;
  sim::HostProbe probe(host);
  Prepare(host, {});
  const sim::World layer = PatternLayer<PF_PixelFloat>(4, 3, false);
  sim::World output(4, 3, sim::Depth::kFloat);
  RenderCall call(host.InData(), host.OutData(), host.Params(), output.get());
  call.input = const_cast<PF_EffectWorld*>(layer.get());

  ASSERT_EQ(RenderFloat(call), PF_Err_NONE);
  EXPECT_EQ(probe.AcquireCount("PF iterateFloat Suite", 1), 1);
  EXPECT_EQ(probe.ReleaseCount("PF iterateFloat Suite", 1), 1);
  // The sampling suite stays with the command.
  EXPECT_EQ(probe.ReleaseCount("PF SamplingFloat Suite", 1), 0);
}

// The sampling block every sampler call receives is cleared but for `src`,
// the input world: the host may read any of its fields.
const SPBasicSuite* gHostBasic = nullptr;
// Both pointers are set before the render and just read while it runs. The counters are atomic
// because the host may call the sampler from several threads.
const PF_EffectWorld* gInput = nullptr;
std::atomic<int> gSamplerCalls{0};
std::atomic<int> gUnclearedBlocks{0};

// Tests fields one by one and not raw bytes, since padding has no defined value. `src` is compared
// by address.
bool ClearedButForSrc(const PF_SampPB& pb) {
  const bool cleared =
      pb.x_radius == 0 && pb.y_radius == 0 && pb.area == 0 && pb.samp_behave == 0 &&
      pb.allow_asynch == 0 && pb.motion_blur == 0 && pb.comp_mode.xfer == 0 &&
      pb.comp_mode.rand_seed == 0 && pb.comp_mode.opacity == 0 && pb.comp_mode.rgb_only == 0 &&
      !pb.mask0 && !pb.fcm_table && !pb.fcd_table &&
      std::all_of(std::begin(pb.reserved), std::end(pb.reserved), [](A_long r) { return r == 0; });
  return cleared && pb.src == gInput;
}

// The host's sampler is a template argument, so an instantiation has the plain signature a suite
// entry needs. An uncleared block is counted and the call still passed on, so the render runs as
// usual.
template <typename Pixel, SubpixelSampler<Pixel> HostSampler>
PF_Err CheckingSampler(PF_ProgPtr ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, Pixel* out) {
  ++gSamplerCalls;
  if (!ClearedButForSrc(*pb)) ++gUnclearedBlocks;
  return HostSampler(ref, x, y, pb, out);
}

// Copies of the host's suites with one entry replaced. They are globals because the render goes on
// using the suite pointer after AcquireChecking has returned.
PF_Sampling8Suite1 gChecking8;
PF_Sampling16Suite1 gChecking16;
PF_SamplingFloatSuite1 gCheckingFloat;

// Replaces the host's AcquireSuite. The host answers first, so its own count of acquires stays
// right, and then a sampling suite is swapped for the checking copy. Other suites and failed
// requests pass through unchanged.
SPErr AcquireChecking(const char* name, int32_t version, const void** suite) {
  const SPErr err = gHostBasic->AcquireSuite(name, version, suite);
  if (err != kSPNoError || !*suite) return err;
  const std::string_view wanted(name);
  if (wanted == kPFSampling8Suite) {
    gChecking8 = *static_cast<const PF_Sampling8Suite1*>(*suite);
    gChecking8.subpixel_sample = CheckingSampler<PF_Pixel, sim::subpixel_sample>;
    *suite = &gChecking8;
  } else if (wanted == kPFSampling16Suite) {
    gChecking16 = *static_cast<const PF_Sampling16Suite1*>(*suite);
    gChecking16.subpixel_sample16 = CheckingSampler<PF_Pixel16, sim::subpixel_sample16>;
    *suite = &gChecking16;
  } else if (wanted == kPFSamplingFloatSuite) {
    gCheckingFloat = *static_cast<const PF_SamplingFloatSuite1*>(*suite);
    gCheckingFloat.subpixel_sample_float =
        CheckingSampler<PF_PixelFloat, sim::subpixel_sample_float>;
    *suite = &gCheckingFloat;
  }
  return err;
}

class SamplingBlockTest : public testing::TestWithParam<sim::Depth> {};

TEST_P(SamplingBlockTest, IsClearedButForTheInputWorld) {
  sim::Host host;
  Prepare(host, {.centerX = 1.0, .centerY = 1.0});
  // A copy with AcquireSuite replaced; ReleaseSuite stays the host's own. It is declared before
  // `call`, so it outlives the release that happens when `call` is destroyed.
  SPBasicSuite checking = *host.InData()->pica_basicP;
  gHostBasic = host.InData()->pica_basicP;
  checking.AcquireSuite = AcquireChecking;
  host.InData()->pica_basicP = &checking;
  const sim::World layer = PatternLayer(GetParam(), 6, 5, false);
  sim::World output(6, 5, GetParam());
  RenderCall call(host.InData(), host.OutData(), host.Params(), output.get());
  call.input = const_cast<PF_EffectWorld*>(layer.get());
  // The globals outlast a test, so they are set again before each render.
  gInput = call.input;
  gSamplerCalls = 0;
  gUnclearedBlocks = 0;

  ASSERT_EQ(RenderAt(GetParam(), call), PF_Err_NONE);
  // Without this, a render that took no samples would pass the check below.
  EXPECT_GT(gSamplerCalls.load(), 0);
  EXPECT_EQ(gUnclearedBlocks.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, SamplingBlockTest,
                         testing::Values(sim::Depth::k8, sim::Depth::k16, sim::Depth::kFloat),
                         [](const auto& info) { return std::string(DepthName(info.param)); });

// A failing iterator's code is the render's result.
class IteratorErrorTest : public testing::TestWithParam<sim::Depth> {};

TEST_P(IteratorErrorTest, IsReturnedUnchanged) {
  // Indexed by the depth's number, so the entries must stay in the order of sim::Depth: 8-bit,
  // 16-bit, float.
  const sim::Callback iterator[] = {sim::Callback::Iterate, sim::Callback::Iterate16,
                                    sim::Callback::IterateFloat};
  sim::Host host;
  Prepare(host, {});
  sim::HostProbe(host).FailCallback(iterator[static_cast<int>(GetParam())], PF_Interrupt_CANCEL);
  const sim::World layer = PatternLayer(GetParam(), 4, 4, false);
  sim::World output(4, 4, GetParam());
  RenderCall call(host.InData(), host.OutData(), host.Params(), output.get());
  call.input = const_cast<PF_EffectWorld*>(layer.get());

  EXPECT_EQ(RenderAt(GetParam(), call), PF_Interrupt_CANCEL);
}

INSTANTIATE_TEST_SUITE_P(Depths, IteratorErrorTest,
                         testing::Values(sim::Depth::k8, sim::Depth::k16, sim::Depth::kFloat),
                         [](const auto& info) { return std::string(DepthName(info.param)); });

// One render has a fixed Ray Length of 40, the other keyframes of 0 at 0 seconds and 80 at 2
// seconds. Time 5 at a scale of 5 is 1 second, halfway between them, which gives 40 again. A read
// at time 0 would give 0 and a different image.
TEST(RenderTimeTest, ParametersAreReadAtTheCurrentTime) {
  auto render = [](bool keyframed) {
    sim::Host host;
    Prepare(host, {.centerX = 10.0, .centerY = 6.0, .rayLength = 40.0});
    if (keyframed) {
      PF_ParamDef key = host_test::Stored(host, ParamIndex::RayLength);
      key.u.fd.value = 0;
      sim::HostProbe(host).AddKeyframe(ToHost(ParamIndex::RayLength), 0.0, key);
      // Ray Length is stored in 16.16 fixed point, so 80 is written as 80 x 65536.
      key.u.fd.value = 80 * 65536;
      sim::HostProbe(host).AddKeyframe(ToHost(ParamIndex::RayLength), 2.0, key);
      host.SetTime(5, 1, 5);
    }
    const sim::World layer = PatternLayer<PF_Pixel>(20, 12, false);
    sim::World output(20, 12, sim::Depth::k8);
    RenderCall call(host.InData(), host.OutData(), host.Params(), output.get());
    call.input = const_cast<PF_EffectWorld*>(layer.get());
    EXPECT_EQ(Render8(call), PF_Err_NONE);
    return output;
  };
  EXPECT_TRUE(SameBytes(render(true), render(false)));
}

// The host may run the kernels on any number of threads: the bytes never change.
class ThreadCountTest : public testing::TestWithParam<KernelCase> {};

// The second render passes 0, which asks the host for all cores. Equal bytes mean that a kernel's
// result does not depend on the order in which pixels are done.
TEST_P(ThreadCountTest, OneThreadAndAllCoresGiveTheSameBytes) {
  const KernelCase& c = GetParam();
  auto render = [&](int threads) {
    sim::Host host;
    Prepare(host, {.centerX = 20.5,
                   .centerY = 14.0,
                   .rayLength = 60.0,
                   .burst = c.burst,
                   .haloAlpha = c.haloAlpha,
                   .setColor = c.setColor});
    host.SetThreads(threads);
    const sim::World layer = PatternLayer(c.depth, 64, 48, false);
    sim::World output(64, 48, c.depth);
    RenderCall call(host.InData(), host.OutData(), host.Params(), output.get());
    call.input = const_cast<PF_EffectWorld*>(layer.get());
    EXPECT_EQ(RenderAt(c.depth, call), PF_Err_NONE);
    return output;
  };
  EXPECT_TRUE(SameBytes(render(1), render(0)));
}

// Nine cases: each burst once per depth, with halo on in two of the three and Color in one. The
// test does not read `smart`, so it stays false.
std::vector<KernelCase> ThreadCases() {
  std::vector<KernelCase> cases;
  for (sim::Depth depth : {sim::Depth::k8, sim::Depth::k16, sim::Depth::kFloat}) {
    cases.push_back({depth, 1, false, true, false});
    cases.push_back({depth, 2, false, false, false});
    cases.push_back({depth, 3, true, true, false});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kernels, ThreadCountTest, testing::ValuesIn(ThreadCases()),
                         [](const auto& info) { return KernelCaseName(info.param); });

}  // namespace
