// Our host's Smart Render callbacks: the layer checkout's rectangles, the
// delivered layer and the output world placed from the pre-render's answer.
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "host.h"
#include "host_probe.h"

namespace {

// PF_LRect is a plain C struct without a comparison operator, so the edges are compared one by
// one.
bool SameRect(const PF_LRect& a, const PF_LRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The delivered rectangle is the request cut to a 40 by 30 layer at the origin, or all zeros where
// the two share no area.
struct CheckoutCase {
  const char* name;
  PF_LRect request;
  PF_LRect delivered;
};

class CheckoutLayerTest : public testing::TestWithParam<CheckoutCase> {};

TEST_P(CheckoutLayerTest, ResultRectsOfTheRequest) {
  const CheckoutCase& c = GetParam();
  sim::Host host;
  sim::HostProbe probe(host);
  sim::World layer(40, 30, sim::Depth::k8);
  host.SetLayer(&layer);
  PF_PreRenderExtra* extra = host.PreRenderExtra(c.request);
  PF_RenderRequest req = extra->input->output_request;
  PF_CheckoutResult result{};
  // Index, id, time, step and scale are all different numbers, so that two arguments swapped on
  // their way to the log would show.
  ASSERT_EQ(extra->cb->checkout_layer(host.InData()->effect_ref, 0, 3, &req, 12, 2, 24, &result),
            PF_Err_NONE);
  // The largest possible result is the whole layer, whatever part of it was requested.
  EXPECT_TRUE(SameRect(result.max_result_rect, PF_LRect{0, 0, 40, 30}));
  EXPECT_TRUE(SameRect(result.result_rect, c.delivered));

  ASSERT_EQ(probe.LayerCheckouts().size(), 1u);
  const sim::LayerCheckout& logged = probe.LayerCheckouts()[0];
  EXPECT_EQ(logged.index, 0);
  EXPECT_EQ(logged.checkoutId, 3);
  // The log keeps the request as it was asked, before it is cut to the layer.
  EXPECT_TRUE(SameRect(logged.request.rect, c.request));
  EXPECT_EQ(logged.time, 12);
  EXPECT_EQ(logged.timeStep, 2);
  EXPECT_EQ(logged.timeScale, 24u);
}

// Overlapping asks for {-5, 25, 10, 50}: left rises to 0 and bottom falls to 30, which gives {0,
// 25, 10, 30}. Everything uses half of each integer limit, so that its width, 1073741823 +
// 1073741824 = 2147483647, still fits in 32 bits. Empty lies inside the layer but has no width,
// and it is answered with zeros rather than with its own edges.
INSTANTIATE_TEST_SUITE_P(
    SmartRender, CheckoutLayerTest,
    testing::Values(CheckoutCase{"Inside", {2, 3, 10, 20}, {2, 3, 10, 20}},
                    CheckoutCase{"Overlapping", {-5, 25, 10, 50}, {0, 25, 10, 30}},
                    CheckoutCase{"Everything",
                                 {INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2},
                                 {0, 0, 40, 30}},
                    CheckoutCase{"Disjoint", {50, 0, 60, 10}, {0, 0, 0, 0}},
                    CheckoutCase{"Empty", {5, 5, 5, 9}, {0, 0, 0, 0}}),
    [](const testing::TestParamInfo<CheckoutCase>& info) { return info.param.name; });

TEST(SmartRenderCallbacksTest, CheckoutLayerRefusesOtherIndicesAndNoLayer) {
  sim::Host host;
  sim::HostProbe probe(host);
  PF_PreRenderExtra* extra = host.PreRenderExtra({0, 0, 1, 1});
  PF_RenderRequest req = extra->input->output_request;
  PF_CheckoutResult result{};
  PF_ProgPtr ref = host.InData()->effect_ref;
  // This call has to come before SetLayer, since it is the lack of a layer that makes a valid
  // index 0 fail.
  EXPECT_EQ(extra->cb->checkout_layer(ref, 0, 0, &req, 0, 1, 1, &result),
            PF_Err_BAD_CALLBACK_PARAM);
  sim::World layer(4, 4, sim::Depth::k8);
  host.SetLayer(&layer);
  // With a layer set, index 0 is the one that is served, so index 1 gets an error of its own.
  EXPECT_EQ(extra->cb->checkout_layer(ref, 1, 0, &req, 0, 1, 1, &result), PF_Err_INVALID_INDEX);
  probe.FailCallback(sim::Callback::CheckoutLayer, PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(extra->cb->checkout_layer(ref, 0, 0, &req, 0, 1, 1, &result), PF_Err_OUT_OF_MEMORY);
  // None of the three attempts succeeded, and the log holds successful checkouts only.
  EXPECT_TRUE(probe.LayerCheckouts().empty());
}

TEST(SmartRenderCallbacksTest, LayerPixelsOnlyForACheckedOutId) {
  sim::Host host;
  sim::HostProbe probe(host);
  sim::World layer(7, 5, sim::Depth::kFloat, -2, -1);
  host.SetLayer(&layer);
  PF_ProgPtr ref = host.InData()->effect_ref;
  PF_PreRenderExtra* pre = host.PreRenderExtra({0, 0, 7, 5});
  PF_RenderRequest req = pre->input->output_request;
  PF_CheckoutResult result{};
  // This pre-render checkout registers id 0. The pixel callbacks below accept an id only after
  // such a call.
  ASSERT_EQ(pre->cb->checkout_layer(ref, 0, 0, &req, 0, 1, 1, &result), PF_Err_NONE);
  PF_SmartRenderExtra* extra = host.SmartRenderExtra();

  PF_EffectWorld* pixels = nullptr;
  EXPECT_EQ(extra->cb->checkout_layer_pixels(ref, 9999, &pixels), PF_Err_BAD_CALLBACK_PARAM);
  // A refused checkout leaves the caller's pointer as it was.
  EXPECT_EQ(pixels, nullptr);
  ASSERT_EQ(extra->cb->checkout_layer_pixels(ref, 0, &pixels), PF_Err_NONE);
  ASSERT_NE(pixels, nullptr);
  // The world handed out shares the layer's pixel memory instead of holding a copy, so the
  // addresses must be equal.
  EXPECT_EQ(pixels->data, layer.get()->data);
  EXPECT_EQ(pixels->width, 7);
  EXPECT_EQ(pixels->height, 5);
  EXPECT_EQ(pixels->origin_x, -2);
  EXPECT_EQ(pixels->rowbytes, layer.get()->rowbytes);
  EXPECT_EQ(sim::DepthOfWorld(pixels), sim::Depth::kFloat);
  EXPECT_EQ(extra->cb->checkin_layer_pixels(ref, 0), PF_Err_NONE);
  EXPECT_EQ(extra->cb->checkin_layer_pixels(ref, 4), PF_Err_BAD_CALLBACK_PARAM);
  // Refused calls are not counted: id 9999 adds nothing to the checkouts and id 4 nothing to the
  // checkins.
  EXPECT_EQ(probe.LayerPixelCheckouts(), 1);
  EXPECT_EQ(probe.LayerPixelCheckins(), 1);

  // A new frame forgets the old checkouts.
  host.PreRenderExtra({0, 0, 7, 5});
  extra = host.SmartRenderExtra();
  // Id 0 was valid in the frame before, but the second PreRenderExtra was not followed by a
  // checkout_layer call.
  EXPECT_EQ(extra->cb->checkout_layer_pixels(ref, 0, &pixels), PF_Err_BAD_CALLBACK_PARAM);
}

// Width and height are those of the result rectangle, with a negative extent taken as 0. Without
// an outputDepth the output takes the depth of the layer, which is 16 bits in this test.
struct OutputCase {
  const char* name;
  PF_LRect resultRect;
  std::optional<sim::Depth> outputDepth;
  A_long width, height;
  sim::Depth depth;
};

class CheckoutOutputTest : public testing::TestWithParam<OutputCase> {};

TEST_P(CheckoutOutputTest, PlacedAndSizedFromTheResultRect) {
  const OutputCase& c = GetParam();
  sim::Host host;
  sim::World layer(10, 8, sim::Depth::k16);
  host.SetLayer(&layer);
  if (c.outputDepth) host.SetOutputDepth(*c.outputDepth);
  PF_PreRenderExtra* pre = host.PreRenderExtra({1, 2, 3, 4});
  // This has to be set before the output is checked out, because the output world takes its size
  // and origin from it.
  pre->output->result_rect = c.resultRect;  // as the effect answers
  PF_SmartRenderExtra* extra = host.SmartRenderExtra();
  // The render is given the request of the pre-render, not the rectangle that the effect answered
  // with.
  EXPECT_TRUE(SameRect(extra->input->output_request.rect, PF_LRect{1, 2, 3, 4}));

  PF_EffectWorld* output = nullptr;
  ASSERT_EQ(extra->cb->checkout_output(host.InData()->effect_ref, &output), PF_Err_NONE);
  // The callback hands out the host's own output world, so the checks on host.Output() below
  // concern the same pixels.
  ASSERT_EQ(output, host.Output()->get());
  EXPECT_EQ(output->width, c.width);
  EXPECT_EQ(output->height, c.height);
  EXPECT_EQ(output->origin_x, c.resultRect.left);
  EXPECT_EQ(output->origin_y, c.resultRect.top);
  EXPECT_EQ(host.Output()->depth(), c.depth);
  // A new output starts cleared, so whatever is found there after a render was written by the
  // effect.
  for (std::byte b : host.Output()->Bytes()) ASSERT_EQ(b, std::byte{0});
}

// LayerDepth gives 12 - (-3) = 15 wide and 9 - (-2) = 11 high. InvertedResult has 2 - 5 = -3 for
// its width, which becomes 0, while its height 9 - 5 = 4 is kept: each side is limited separately.
INSTANTIATE_TEST_SUITE_P(
    SmartRender, CheckoutOutputTest,
    testing::Values(
        OutputCase{"LayerDepth", {-3, -2, 12, 9}, std::nullopt, 15, 11, sim::Depth::k16},
        OutputCase{"OutputDepth", {0, 0, 4, 4}, sim::Depth::kFloat, 4, 4, sim::Depth::kFloat},
        OutputCase{"EmptyResult", {-3, -3, -3, -3}, std::nullopt, 0, 0, sim::Depth::k16},
        OutputCase{"InvertedResult", {5, 5, 2, 9}, std::nullopt, 0, 4, sim::Depth::k16}),
    [](const testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

TEST(SmartRenderCallbacksTest, CheckoutOutputMadeToFail) {
  sim::Host host;
  PF_EffectWorld* output = nullptr;
  PF_SmartRenderCallbacks* cb = host.SmartRenderExtra()->cb;
  // The probe is a temporary. The failure it sets belongs to the host and outlasts it.
  sim::HostProbe(host).FailCallback(sim::Callback::CheckoutOutput, PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(cb->checkout_output(host.InData()->effect_ref, &output),
            PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(output, nullptr);
}

}  // namespace
