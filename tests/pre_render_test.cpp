/*
 * Checks the effect's answer to PF_Cmd_SMART_PRE_RENDER: the two rectangles it reports, the layer
 * checkouts it makes and the parameters it reads on the way. A fixture registers the parameters,
 * attaches a 1000x500 layer and sends the command through the simulated host, while a probe on
 * that host records the callbacks. One set of cases varies the rays and the request; another swaps
 * in a checkout callback that refuses one of the two checkouts. The last test uses a host of its
 * own, because its layer has no pixels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "entry.h"
#include "host_probe.h"
#include "host_test_support.h"
#include "output_bounds.h"
#include "poison.h"

// Found by the assertions, which look in the namespace of PF_LRect.
static bool operator==(const PF_LRect& a, const PF_LRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

static std::ostream& operator<<(std::ostream& os, const PF_LRect& r) {
  return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

using host_test::RegisterParams;
using host_test::SetPoint;
using host_test::SetPopup;
using host_test::SetSlider;

class PreRenderTest : public testing::Test {
 protected:
  PreRenderTest() : layer_(1000, 500, sim::Depth::k8) {}

  // The parameters have to be registered before a test can set their values, and the host is
  // handed the layer's address, so layer_ must stay alive while commands run.
  void SetUp() override {
    RegisterParams(host_);
    host_.SetLayer(&layer_);
  }

  PF_Err Call(PF_PreRenderExtra* extra) {
    return host_.Send(MainEntry, PF_Cmd_SMART_PRE_RENDER, nullptr, extra);
  }

  sim::Host host_;
  sim::HostProbe probe_{host_};
  sim::World layer_;
};

struct BoundsCase {
  const char* name;
  double centerX, centerY;
  double rayLength;
  A_long burst;
  // What the host asks for; result is this rectangle cut to maxResult.
  PF_LRect request;
  PF_LRect maxResult;
  PF_LRect result;
};

// Adds only the parameter interface, as testing::TestWithParam would bring in a second
// testing::Test base beside the fixture's.
class PreRenderBoundsTest : public PreRenderTest, public testing::WithParamInterface<BoundsCase> {};

TEST_P(PreRenderBoundsTest, ReportsHowFarTheRaysReach) {
  const BoundsCase& c = GetParam();
  SetPoint(host_, ParamIndex::Center, c.centerX, c.centerY);
  SetSlider(host_, ParamIndex::RayLength, c.rayLength);
  SetPopup(host_, ParamIndex::Burst, c.burst);
  PF_PreRenderExtra* extra = host_.PreRenderExtra(c.request);

  ASSERT_EQ(Call(extra), PF_Err_NONE);

  EXPECT_EQ(extra->output->max_result_rect, c.maxResult);
  EXPECT_EQ(extra->output->result_rect, c.result);
  // Only Center, Ray Length and Burst are read.
  EXPECT_EQ(probe_.CheckoutLog(), (std::vector<PF_ParamIndex>{1, 3, 4}));
  EXPECT_EQ(probe_.CheckinCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Frames, PreRenderBoundsTest,
                         testing::Values(BoundsCase{"Fade",
                                                    300.0,
                                                    200.0,
                                                    30.0,
                                                    2,
                                                    {-100, -50, 600, 400},
                                                    {-52, -35, 1123, 552},
                                                    {-52, -35, 600, 400}},
                                         BoundsCase{"CenterMode",
                                                    300.5,
                                                    200.25,
                                                    -120.0,
                                                    3,
                                                    {-100, -50, 600, 400},
                                                    {-128, -85, 1299, 628},
                                                    {-100, -50, 600, 400}},
                                         BoundsCase{"NoRays",
                                                    300.0,
                                                    200.0,
                                                    0.0,
                                                    1,
                                                    {-100, -50, 600, 400},
                                                    {0, 0, 1000, 500},
                                                    {0, 0, 600, 400}},
                                         BoundsCase{"RequestBeyondTheBounds",
                                                    300.0,
                                                    200.0,
                                                    30.0,
                                                    2,
                                                    {-500, -500, 2000, 2000},
                                                    {-52, -35, 1123, 552},
                                                    {-52, -35, 1123, 552}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreRenderTest, ProbesThenChecksOutTheWholeLayer) {
  host_.SetTime(7, 2, 30);
  PF_PreRenderExtra* extra = host_.PreRenderExtra({10, 20, 300, 400});
  // These differ from what the checkouts should carry: the field must be replaced by
  // PF_Field_FRAME and the flag cleared, while the channel mask is passed on.
  extra->input->output_request.field = 3;
  extra->input->output_request.channel_mask = 0xB;
  extra->input->output_request.preserve_rgb_of_zero_alpha = true;

  ASSERT_EQ(Call(extra), PF_Err_NONE);

  const std::vector<sim::LayerCheckout>& checkouts = probe_.LayerCheckouts();
  ASSERT_EQ(checkouts.size(), 2u);
  // The first checkout asks for a single pixel, the second for the whole layer; the host's own
  // request of {10, 20, 300, 400} appears in neither.
  const PF_LRect expectedRects[] = {{0, 0, 1, 1}, {0, 0, 1000, 500}};
  const A_long expectedIds[] = {ProbeCheckoutId, InputCheckoutId};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const sim::LayerCheckout& checkout = checkouts[i];
    EXPECT_EQ(checkout.index, 0);
    EXPECT_EQ(checkout.checkoutId, expectedIds[i]);
    EXPECT_EQ(checkout.request.rect, expectedRects[i]);
    EXPECT_EQ(checkout.request.field, PF_Field_FRAME);
    EXPECT_EQ(checkout.request.channel_mask, 0xB);
    EXPECT_FALSE(checkout.request.preserve_rgb_of_zero_alpha);
    // What the host keeps for itself comes back as it gave it.
    const PF_RenderRequest& given = extra->input->output_request;
    EXPECT_EQ(std::memcmp(checkout.request.unused, given.unused, sizeof given.unused), 0);
    EXPECT_EQ(std::memcmp(checkout.request.reserved, given.reserved, sizeof given.reserved), 0);
    EXPECT_EQ(checkout.time, 7);
    EXPECT_EQ(checkout.timeStep, 2);
    EXPECT_EQ(checkout.timeScale, 30u);
  }
  // Shows that the reserved bytes held the host's poison, so the match above cannot come from two
  // blank records.
  EXPECT_TRUE(sim::IsPoisoned(extra->input->output_request.reserved));
  // The host's request itself is left as it was.
  EXPECT_EQ(extra->input->output_request.field, 3);
  EXPECT_TRUE(extra->input->output_request.preserve_rgb_of_zero_alpha);
}

TEST_F(PreRenderTest, LeavesTheOutputRecordsOtherFields) {
  PF_PreRenderExtra* extra = host_.PreRenderExtra({0, 0, 1000, 500});
  int data = 0;
  extra->output->solid = true;
  extra->output->flags = 0x5A;
  extra->output->pre_render_data = &data;

  ASSERT_EQ(Call(extra), PF_Err_NONE);

  EXPECT_TRUE(extra->output->solid);
  EXPECT_EQ(extra->output->flags, 0x5A);
  EXPECT_EQ(extra->output->pre_render_data, &data);
}

// Forwards checkout_layer to the host but refuses one checkout id.
PF_Err (*gHostCheckoutLayer)(PF_ProgPtr, PF_ParamIndex, A_long, const PF_RenderRequest*, A_long,
                             A_long, A_u_long, PF_CheckoutResult*) = nullptr;
// The test sets this and the host's callback before its call, because a plain function pointer can
// carry no state.
A_long gRefusedId = 0;
constexpr PF_Err kRefusal = PF_Interrupt_CANCEL;

PF_Err RefuseOneCheckout(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                         const PF_RenderRequest* req, A_long what_time, A_long time_step,
                         A_u_long time_scale, PF_CheckoutResult* checkout_result) {
  // Refuses before forwarding, so the host neither records the checkout nor fills in its result.
  if (checkout_idL == gRefusedId) return kRefusal;
  return gHostCheckoutLayer(effect_ref, index, checkout_idL, req, what_time, time_step, time_scale,
                            checkout_result);
}

class RefusedCheckoutTest : public PreRenderTest, public testing::WithParamInterface<A_long> {};

TEST_P(RefusedCheckoutTest, IsReturnedWithNothingWritten) {
  PF_PreRenderExtra* hostExtra = host_.PreRenderExtra({0, 0, 1000, 500});
  PF_PreRenderCallbacks callbacks = *hostExtra->cb;
  gHostCheckoutLayer = callbacks.checkout_layer;
  gRefusedId = GetParam();
  callbacks.checkout_layer = RefuseOneCheckout;
  // A shallow copy: cb is redirected to the altered callbacks, but output still points at the
  // host's record.
  PF_PreRenderExtra extra = *hostExtra;
  extra.cb = &callbacks;
  std::memset(extra.output, 0x6B, sizeof *extra.output);
  PF_PreRenderOutput before;
  // Copied as raw bytes so that any padding takes part in the comparison below.
  std::memcpy(&before, extra.output, sizeof before);

  EXPECT_EQ(Call(&extra), kRefusal);

  EXPECT_EQ(std::memcmp(extra.output, &before, sizeof before), 0);
  EXPECT_EQ(probe_.CheckoutCount(), 0);
  // The probe checkout comes first: refusing it means the input checkout is never tried, while
  // refusing the input leaves the probe's alone on record.
  EXPECT_EQ(probe_.LayerCheckouts().size(), GetParam() == ProbeCheckoutId ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Checkouts, RefusedCheckoutTest,
                         testing::Values(ProbeCheckoutId, InputCheckoutId), [](const auto& info) {
                           return std::string(info.param == ProbeCheckoutId ? "Probe" : "Input");
                         });

TEST(PreRenderEmptyLayerTest, EmptyBoundsAreReportedForTheResultToo) {
  sim::Host host;
  RegisterParams(host);
  const sim::World layer(0, 0, sim::Depth::k8);
  host.SetLayer(&layer);
  SetPoint(host, ParamIndex::Center, 10.0, 10.0);
  SetSlider(host, ParamIndex::RayLength, 50.0);
  SetPopup(host, ParamIndex::Burst, 1);
  PF_PreRenderExtra* extra = host.PreRenderExtra({0, 0, 100, 100});

  ASSERT_EQ(MainEntry(PF_Cmd_SMART_PRE_RENDER, host.InData(), host.OutData(), host.Params(),
                      nullptr, extra),
            PF_Err_NONE);
  // With both layer edges at 0, each moves to 10 - 10 / 0.75 = -3.3, kept as -3, where 0.75 is 1 -
  // 50 x 0.005. These empty bounds are reported as they are; cutting the request to them would put
  // the left edge at 0, beyond a right edge of -3.
  EXPECT_EQ(extra->output->max_result_rect, (PF_LRect{-3, -3, -3, -3}));
  EXPECT_EQ(extra->output->result_rect, (PF_LRect{-3, -3, -3, -3}));
}

}  // namespace
