// The whole-frame driver round trip with a small effect written here, and the
// module loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "effect_driver.h"
#include "host_probe.h"
#include "rows.h"

namespace {

// A small effect: one slider, Gain in percent. It renders every layer pixel's
// colour times the gain through the host's iterator; in Smart Render its
// output reaches kGrow pixels beyond the layer on every side.
constexpr A_long kGrow = 2;

// SmartRender writes here what the driver showed it, and the tests read it once the call has
// returned. It is global because the entry point has no parameter for test data, so a test that
// reads it first resets it with gSeen = {}. pixelFormatErr starts at -1 so that a suite that was
// never acquired cannot pass for PF_Err_NONE.
struct Seen {
  A_long width = 0, height = 0;
  PF_Err pixelFormatErr = -1;
  PF_PixelFormat pixelFormat = 0;
} gSeen;

// Travels to Scale as the iterator's refcon. It lives on the stack of the render call, which is
// enough because the iteration has finished when iterate returns.
struct Frame {
  const PF_EffectWorld* input;
  const PF_EffectWorld* output;  // nullptr: same grid as the input
  A_long gainPercent;
};

// Ignores the source pixel the iterator offers and reads the input world itself, since in Smart
// Render the input and output grids differ. The two origins turn an output position into a layer
// position: with the output at origin -2 and the layer at 0, x = 3 reads layer column 1.
PF_Err Scale(void* refcon, A_long x, A_long y, PF_Pixel*, PF_Pixel* out) {
  const Frame& f = *static_cast<const Frame*>(refcon);
  const A_long lx = f.output ? x + f.output->origin_x - f.input->origin_x : x;
  const A_long ly = f.output ? y + f.output->origin_y - f.input->origin_y : y;
  // The grown border has no layer pixel behind it. It becomes transparent, and the test must come
  // before the row is addressed.
  if (lx < 0 || ly < 0 || lx >= f.input->width || ly >= f.input->height) {
    *out = {0, 0, 0, 0};
    return PF_Err_NONE;
  }
  const PF_Pixel* row = sim::RowOf<const PF_Pixel>(*f.input, ly);
  const PF_Pixel in = row[lx];
  // The product is formed in A_long before the division, so 150 at 75 percent is 11250 / 100 =
  // 112, with the fraction dropped. Alpha passes through unscaled.
  auto scale = [&](A_u_char c) { return static_cast<A_u_char>(c * f.gainPercent / 100); };
  *out = {in.alpha, scale(in.red), scale(in.green), scale(in.blue)};
  return PF_Err_NONE;
}

// Reads the slider through a checkout, not through the params array, because the Smart Render path
// receives no params. The checkout is made at the frame's own time, so keyframes take effect. def
// is a local copy, hence still readable after the checkin.
A_long GainAtCurrentTime(PF_InData* in_data) {
  PF_ParamDef def{};
  in_data->inter.checkout_param(in_data->effect_ref, 1, in_data->current_time, in_data->time_step,
                                in_data->time_scale, &def);
  in_data->inter.checkin_param(in_data->effect_ref, &def);
  // The slider is 16.16 fixed point; the shift leaves whole percent.
  return def.u.fd.value >> 16;
}

// Settles the geometry that SmartRender later works in: the layer's extent comes from the
// checkout, and the rectangles written here decide the size and origin of the output world.
PF_Err PreRender(PF_InData* in_data, PF_PreRenderExtra* extra) {
  PF_RenderRequest req = extra->input->output_request;
  PF_CheckoutResult result{};
  // The second 0 is the checkout id. SmartRender must pass the same id to checkout_layer_pixels to
  // get this layer's pixels.
  if (const PF_Err err =
          extra->cb->checkout_layer(in_data->effect_ref, 0, 0, &req, in_data->current_time,
                                    in_data->time_step, in_data->time_scale, &result)) {
    return err;
  }
  const PF_LRect& layer = result.max_result_rect;
  // A 6 x 4 layer at the origin gives {-2, -2, 8, 6}.
  const PF_LRect max{layer.left - kGrow, layer.top - kGrow, layer.right + kGrow,
                     layer.bottom + kGrow};
  const PF_LRect& r = extra->input->output_request.rect;
  extra->output->max_result_rect = max;
  // Clamping each edge by itself keeps the result within max whatever is requested. A request
  // entirely to the right, say 20 to 30 against a max of -2 to 8, collapses to 8 to 8, an empty
  // rectangle, and never to an inverted one.
  extra->output->result_rect = {
      std::clamp(r.left, max.left, max.right), std::clamp(r.top, max.top, max.bottom),
      std::clamp(r.right, max.left, max.right), std::clamp(r.bottom, max.top, max.bottom)};
  return PF_Err_NONE;
}

// Runs after PreRender and relies on its layer checkout. The dimensions and the pixel format go to
// gSeen for the tests; the pixels go through Scale.
PF_Err SmartRender(PF_InData* in_data, PF_SmartRenderExtra* extra) {
  gSeen.width = in_data->width;
  gSeen.height = in_data->height;
  PF_EffectWorld* input = nullptr;
  PF_EffectWorld* output = nullptr;
  if (const PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, 0, &input)) {
    return err;
  }
  if (const PF_Err err = extra->cb->checkout_output(in_data->effect_ref, &output)) return err;
  const void* suite = nullptr;
  if (in_data->pica_basicP->AcquireSuite(kPFWorldSuite, 2, &suite) == kSPNoError) {
    gSeen.pixelFormatErr =
        static_cast<const PF_WorldSuite2*>(suite)->PF_GetPixelFormat(output, &gSeen.pixelFormat);
    // Each acquire needs its release, whatever PF_GetPixelFormat answered; the tests check that no
    // suite stays held.
    in_data->pica_basicP->ReleaseSuite(kPFWorldSuite, 2);
  }
  Frame frame{input, output, GainAtCurrentTime(in_data)};
  // No source world is passed: the output may be larger than the layer or offset from it, and the
  // iterator refuses a source of another size. Scale finds the layer through the frame instead.
  return in_data->utils->iterate(in_data, 0, output->height, nullptr, nullptr, &frame, Scale,
                                 output);
}

// Disables the slider on a copy, so the record in the params array stays as it was and the change
// reaches the host through the suite call alone.
PF_Err UpdateParamsUI(PF_InData* in_data, PF_ParamDef* params[]) {
  const void* suite = nullptr;
  if (in_data->pica_basicP->AcquireSuite(kPFParamUtilsSuite, 2, &suite) != kSPNoError) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  PF_ParamDef copy = *params[1];
  copy.ui_flags |= PF_PUI_DISABLED;
  const PF_Err err = static_cast<const PF_ParamUtilsSuite1*>(suite)->PF_UpdateParamUI(
      in_data->effect_ref, 1, &copy);
  // The error is kept in err so that the suite is released on failure too.
  in_data->pica_basicP->ReleaseSuite(kPFParamUtilsSuite, 2);
  return err;
}

// Dispatches like a real effect's entry point. The command decides what extra points to, so each
// cast is valid under its own case alone. Commands without a case succeed and do nothing.
PF_Err FakeEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                 PF_LayerDef* output, void* extra) {
  switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP:
      out_data->my_version = 0x10000;
      out_data->out_flags2 |= PF_OutFlag2_SUPPORTS_SMART_RENDER;
      return PF_Err_NONE;
    case PF_Cmd_PARAMS_SETUP: {
      PF_ParamDef def{};
      def.param_type = PF_Param_FIX_SLIDER;
      in_data->utils->ansi.strcpy(def.name, "Gain");
      def.u.fd.value = def.u.fd.dephault = 100 << 16;
      if (const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def)) return err;
      // The count includes the layer at index 0, so one slider makes 2.
      out_data->num_params = 2;
      return PF_Err_NONE;
    }
    case PF_Cmd_ABOUT:
      in_data->utils->ansi.sprintf(out_data->return_msg, "%s v%d", "Fake", 1);
      return PF_Err_NONE;
    case PF_Cmd_UPDATE_PARAMS_UI:
      return UpdateParamsUI(in_data, params);
    case PF_Cmd_SMART_PRE_RENDER:
      return PreRender(in_data, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER:
      return SmartRender(in_data, static_cast<PF_SmartRenderExtra*>(extra));
    // Here the parameters arrive ready in params, with the layer as entry 0. The output has the
    // layer's grid, so the frame carries no output world and the layer can serve as the iterator's
    // source.
    case PF_Cmd_RENDER: {
      Frame frame{&params[0]->u.ld, nullptr, params[1]->u.fd.value >> 16};
      return in_data->utils->iterate(in_data, 0, output->height, &params[0]->u.ld, nullptr, &frame,
                                     Scale, output);
    }
    default:
      return PF_Err_NONE;
  }
}

// Red tells the column and green the row, so a shifted or swapped read shows in the colours: pixel
// (5, 3) has red 150 and green 60. Red fits its byte up to x = 15.
sim::World Layer(A_long width, A_long height) {
  sim::World layer(width, height, sim::Depth::k8);
  for (A_long y = 0; y < height; ++y) {
    for (A_long x = 0; x < width; ++x) {
      layer.At<PF_Pixel>(x, y) = {255, static_cast<A_u_char>(10 * x + 100),
                                  static_cast<A_u_char>(20 * y), 200};
    }
  }
  return layer;
}

PF_ParamDef Gain(A_long percent) {
  PF_ParamDef def{};
  def.param_type = PF_Param_FIX_SLIDER;
  def.u.fd.value = percent << 16;
  return def;
}

TEST(EffectDriverTest, SetupCommands) {
  sim::Host host;
  sim::Effect effect(host, FakeEntry);
  EXPECT_EQ(effect.GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(host.OutData()->my_version, 0x10000u);
  ASSERT_EQ(effect.ParamsSetup(), PF_Err_NONE);
  ASSERT_EQ(effect.ParamsSetup(), PF_Err_NONE);  // a second set-up registers afresh
  ASSERT_EQ(host.Registered().size(), 1u);
  EXPECT_STREQ(host.Registered()[0].name, "Gain");
  EXPECT_EQ(host.OutData()->num_params, 2);

  // Both texts are filled beforehand so that the test notices if the effect's message fails to
  // replace them.
  std::string about = "stale";
  std::strcpy(host.OutData()->return_msg, "X");
  EXPECT_EQ(effect.About(&about), PF_Err_NONE);
  EXPECT_EQ(about, "Fake v1");

  EXPECT_EQ(effect.UpdateParamsUI(), PF_Err_NONE);
  ASSERT_EQ(host.UiUpdates().size(), 1u);
  EXPECT_EQ(host.UiUpdates()[0].index, 1);
  EXPECT_EQ(host.UiUpdates()[0].def.ui_flags, PF_PUI_DISABLED);
  EXPECT_TRUE(sim::HostProbe(host).AllSuitesReleased());
}

TEST(EffectDriverTest, SmartRenderRoundTrip) {
  sim::Host host;
  sim::HostProbe probe(host);
  host.SetThreads(3);
  sim::Effect effect(host, FakeEntry);
  ASSERT_EQ(effect.ParamsSetup(), PF_Err_NONE);
  // At 1 s the frame lies halfway between the two keys, which gives 75 percent. Red at (5, 3) is
  // then 112 and green 45.
  probe.AddKeyframe(1, 0.0, Gain(100));
  probe.AddKeyframe(1, 2.0, Gain(50));
  const sim::World layer = Layer(6, 4);
  host.SetTime(3, 1, 3);  // 1 s: gain 75
  sim::FrameSettings settings;
  settings.downsampleX = {1, 2};
  settings.downsampleY = {1, 3};
  gSeen = {};

  sim::World output;
  PF_LRect maxResult{};
  ASSERT_EQ(effect.SmartRender(layer, settings, &output, &maxResult), PF_Err_NONE);

  EXPECT_EQ(maxResult.left, -kGrow);
  EXPECT_EQ(maxResult.bottom, 4 + kGrow);
  // The default request is the layer itself.
  EXPECT_EQ(output.width(), 6);
  EXPECT_EQ(output.height(), 4);
  EXPECT_EQ(output.get()->origin_x, 0);
  EXPECT_EQ(output.At<PF_Pixel>(5, 3).red, 150 * 75 / 100);
  EXPECT_EQ(output.At<PF_Pixel>(5, 3).green, 60 * 75 / 100);
  // The effect sees full-resolution dimensions: 6 columns at 1/2 stand for 12, and 4 rows at 1/3
  // also for 12.
  EXPECT_EQ(gSeen.width, 12);
  EXPECT_EQ(gSeen.height, 12);
  EXPECT_EQ(gSeen.pixelFormatErr, PF_Err_NONE);
  EXPECT_EQ(gSeen.pixelFormat, PF_PixelFormat_ARGB32);
  ASSERT_EQ(probe.LayerCheckouts().size(), 1u);
  // Time and scale arrive as they were set, 3 over 3, not reduced to 1 over 1.
  EXPECT_EQ(probe.LayerCheckouts()[0].time, 3);
  EXPECT_EQ(probe.LayerCheckouts()[0].timeScale, 3u);
  EXPECT_EQ(probe.CheckoutCount(), probe.CheckinCount());
  EXPECT_TRUE(probe.AllSuitesReleased());
}

struct RequestCase {
  const char* name;
  PF_LRect request;
  PF_LRect output;  // left, top, right, bottom of the output world
};

class SmartRenderRequestTest : public testing::TestWithParam<RequestCase> {};

TEST_P(SmartRenderRequestTest, OutputFollowsTheResultRect) {
  const RequestCase& c = GetParam();
  sim::Host host;
  sim::Effect effect(host, FakeEntry);
  ASSERT_EQ(effect.ParamsSetup(), PF_Err_NONE);
  const sim::World layer = Layer(6, 4);
  sim::FrameSettings settings;
  settings.request = c.request;
  // An explicit full width replaces the one taken from the layer. The height is left unset and so
  // remains the layer's 4.
  settings.fullWidth = 1920;
  gSeen = {};

  sim::World output;
  ASSERT_EQ(effect.SmartRender(layer, settings, &output), PF_Err_NONE);
  EXPECT_EQ(output.get()->origin_x, c.output.left);
  EXPECT_EQ(output.get()->origin_y, c.output.top);
  EXPECT_EQ(output.width(), c.output.right - c.output.left);
  EXPECT_EQ(output.height(), c.output.bottom - c.output.top);
  EXPECT_EQ(gSeen.width, 1920);
  EXPECT_EQ(gSeen.height, 4);
  // Output pixel (kGrow + 1, kGrow) of a grown output shows layer pixel (1, 0).
  if (c.output.left == -kGrow) {
    // Layer pixel (1, 0) has red 10 * 1 + 100 = 110, unchanged at the default gain of 100 percent.
    EXPECT_EQ(output.At<PF_Pixel>(kGrow + 1, kGrow).red, 110);
    EXPECT_EQ(output.At<PF_Pixel>(0, 0).alpha, 0);
  }
}

// The limits in Everything are halved so that right minus left is exactly INT32_MAX and does not
// overflow. Empty expects a 0 x 0 world at origin (3, 3), and the effect's render is still called,
// as gSeen is checked there too.
INSTANTIATE_TEST_SUITE_P(
    Driver, SmartRenderRequestTest,
    testing::Values(RequestCase{"Everything",
                                {INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2},
                                {-kGrow, -kGrow, 6 + kGrow, 4 + kGrow}},
                    RequestCase{"Part", {1, 1, 4, 3}, {1, 1, 4, 3}},
                    RequestCase{"Empty", {3, 3, 3, 3}, {3, 3, 3, 3}}),
    [](const testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

TEST(EffectDriverTest, ClassicRenderUsesTheLayerAsParamZero) {
  sim::Host host;
  sim::Effect effect(host, FakeEntry);
  ASSERT_EQ(effect.ParamsSetup(), PF_Err_NONE);
  // Without keyframes the stored record is what the render receives. Pixel (4, 2) has red 140 and
  // green 40, which become 70 and 20.
  host.Param(1).u.fd.value = 50 << 16;
  const sim::World layer = Layer(5, 3);
  sim::World output;
  ASSERT_EQ(effect.ClassicRender(layer, sim::FrameSettings{}, &output), PF_Err_NONE);
  ASSERT_EQ(output.width(), 5);
  ASSERT_EQ(output.height(), 3);
  EXPECT_EQ(output.depth(), sim::Depth::k8);
  EXPECT_EQ(output.At<PF_Pixel>(4, 2).red, 70);
  EXPECT_EQ(output.At<PF_Pixel>(4, 2).green, 20);
  // The layer is lent for the call only.
  EXPECT_EQ(host.Params()[0]->u.ld.data, nullptr);
}

// The host is left at its default depth, which the 16-bit layer does not match. The empty checkout
// list shows that the refusal comes before the effect asks for its layer.
TEST(EffectDriverTest, LayerOfAnotherDepthIsRefused) {
  sim::Host host;
  sim::Effect effect(host, FakeEntry);
  const sim::World layer(4, 4, sim::Depth::k16);
  sim::World output;
  EXPECT_EQ(effect.SmartRender(layer, sim::FrameSettings{}, &output), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(effect.ClassicRender(layer, sim::FrameSettings{}, &output), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_TRUE(sim::HostProbe(host).LayerCheckouts().empty());
}

// The suite count tells which host answered. During the call it must be first, though second is
// current on the thread; afterwards an acquire must count on second again.
TEST(EffectDriverTest, CallMakesTheHostCurrentAndRestoresThePrevious) {
  sim::Host first;
  sim::Host second;  // current on this thread
  sim::Effect effect(first, FakeEntry);
  ASSERT_EQ(effect.ParamsSetup(), PF_Err_NONE);
  EXPECT_EQ(effect.UpdateParamsUI(), PF_Err_NONE);
  EXPECT_EQ(sim::HostProbe(first).AcquireCount(kPFParamUtilsSuite, 2), 1);
  const void* suite = nullptr;
  ASSERT_EQ(second.InData()->pica_basicP->AcquireSuite(kPFWorldSuite, 2, &suite), kSPNoError);
  EXPECT_EQ(sim::HostProbe(second).AcquireCount(kPFWorldSuite, 2), 1);
}

TEST(ModuleTest, LoadsMainEntry) {
  // Declared before the effect, so it is destroyed after the effect that holds its entry point.
  const auto module = sim::Module::Load(SIM_TEST_MODULE);
  ASSERT_TRUE(module) << module.Error();
  sim::Host host;
  sim::Effect effect(host, module->Entry());
  EXPECT_EQ(effect.GlobalSetup(), PF_Err_NONE);
  // Differs from FakeEntry's 0x10000, so the answer must come from the loaded module.
  EXPECT_EQ(host.OutData()->my_version, 0x2A0000u);
}

// Covers a path that does not exist and a module that lacks the entry point. Both errors must name
// the path, and the second also the symbol that was looked for.
TEST(ModuleTest, ReportsWhatCannotBeLoaded) {
  for (const char* path : {"/nonexistent/Module.so", SIM_TEST_MODULE_WITHOUT_ENTRY}) {
    const auto module = sim::Module::Load(path);
    EXPECT_FALSE(module);
    EXPECT_NE(module.Error().find(path), std::string::npos) << module.Error();
  }
  const std::string error = sim::Module::Load(SIM_TEST_MODULE_WITHOUT_ENTRY).Error();
  EXPECT_NE(error.find("MainEntry"), std::string::npos) << error;
}

}  // namespace
