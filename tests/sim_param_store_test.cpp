// Our host's parameter store, through the callbacks an effect uses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "host_probe.h"

namespace {

// Takes the raw 16.16 value, not a number of units, so that cases can test rounding in steps of
// 1/65536.
PF_ParamDef Slider(PF_Fixed value) {
  PF_ParamDef def{};
  def.param_type = PF_Param_FIX_SLIDER;
  def.u.fd.value = value;
  return def;
}
PF_ParamDef Point(PF_Fixed x, PF_Fixed y) {
  PF_ParamDef def{};
  def.param_type = PF_Param_POINT;
  def.u.td.x_value = x;
  def.u.td.y_value = y;
  return def;
}
PF_ParamDef Color(A_u_char a, A_u_char r, A_u_char g, A_u_char b) {
  PF_ParamDef def{};
  def.param_type = PF_Param_COLOR;
  def.u.cd.value = {a, r, g, b};
  return def;
}
// Values count from 1: with these three choices, 3 is Three. The choices are a string literal and
// so outlive every copy of the record.
PF_ParamDef Popup(A_long value) {
  PF_ParamDef def{};
  def.param_type = PF_Param_POPUP;
  def.u.pd.value = value;
  def.u.pd.num_choices = 3;
  def.u.pd.u.namesptr = "One|Two|Three";
  return def;
}
PF_ParamDef Checkbox(PF_ParamValue value) {
  PF_ParamDef def{};
  def.param_type = PF_Param_CHECKBOX;
  def.u.bd.value = value;
  def.u.bd.u.nameptr = "Label";
  return def;
}

// The values share a union, so the type is compared first and then selects the one member that is
// meaningful. A mismatch ends the comparison before the wrong member is read.
void ExpectSameValue(const PF_ParamDef& actual, const PF_ParamDef& expected) {
  ASSERT_EQ(actual.param_type, expected.param_type);
  switch (expected.param_type) {
    case PF_Param_FIX_SLIDER:
      EXPECT_EQ(actual.u.fd.value, expected.u.fd.value);
      break;
    case PF_Param_POINT:
      EXPECT_EQ(actual.u.td.x_value, expected.u.td.x_value);
      EXPECT_EQ(actual.u.td.y_value, expected.u.td.y_value);
      break;
    case PF_Param_COLOR:
      EXPECT_EQ(actual.u.cd.value.alpha, expected.u.cd.value.alpha);
      EXPECT_EQ(actual.u.cd.value.red, expected.u.cd.value.red);
      EXPECT_EQ(actual.u.cd.value.green, expected.u.cd.value.green);
      EXPECT_EQ(actual.u.cd.value.blue, expected.u.cd.value.blue);
      break;
    case PF_Param_POPUP:
      EXPECT_EQ(actual.u.pd.value, expected.u.pd.value);
      break;
    case PF_Param_CHECKBOX:
      EXPECT_EQ(actual.u.bd.value, expected.u.bd.value);
      break;
    default:
      FAIL() << "unexpected type";
  }
}

// Takes the definition by value because add_param wants a pointer to a record that is not const.
// Index -1 appends, so the first parameter registered gets index 1, after the layer.
PF_Err Register(sim::Host& host, PF_ParamDef def) {
  PF_InData* in = host.InData();
  return in->inter.add_param(in->effect_ref, -1, &def);
}

// Checks in even when the checkout failed, which keeps the two counts equal. def starts zeroed, so
// a refused checkout returns zeros, and err tells the two cases apart.
PF_ParamDef Checkout(sim::Host& host, PF_ParamIndex index, A_long time, A_u_long scale,
                     PF_Err* err = nullptr) {
  PF_InData* in = host.InData();
  PF_ParamDef def{};
  const PF_Err e = in->inter.checkout_param(in->effect_ref, index, time, 1, scale, &def);
  if (err) *err = e;
  in->inter.checkin_param(in->effect_ref, &def);
  return def;
}

// Two keyframes, at 0 s and 2 s, and a checkout at what_time / time_scale.
struct KeyframeCase {
  const char* name;
  PF_ParamDef first, second;
  A_long time;
  A_u_long scale;
  PF_ParamDef expected;
};

class KeyframeTest : public testing::TestWithParam<KeyframeCase> {};

TEST_P(KeyframeTest, ValueAtTheCheckoutTime) {
  const KeyframeCase& c = GetParam();
  sim::Host host;
  sim::HostProbe probe(host);
  ASSERT_EQ(Register(host, c.first), PF_Err_NONE);
  // The later key is added first, so the store cannot rely on keys arriving in order of time.
  probe.AddKeyframe(1, 2.0, c.second);
  probe.AddKeyframe(1, 0.0, c.first);
  // Starts at an error value, so that PF_Err_NONE must come from the checkout.
  PF_Err err = -1;
  const PF_ParamDef value = Checkout(host, 1, c.time, c.scale, &err);
  EXPECT_EQ(err, PF_Err_NONE);
  ExpectSameValue(value, c.expected);
}

// 1.0 in 16.16 fixed point.
constexpr PF_Fixed kOne = 65536;

// The keys lie at 0 s and 2 s, so time 1 at scale 2 is a quarter of the way: 10 to 20 gives 12.5,
// and 0 to 2 raw gives 0.5, rounded to 1. At 1/3 s, a sixth of 10 is 1.67, rounded to 2. In
// SliderFullRange the distance between the keys exceeds 32 bits and the midpoint -0.5 rounds to
// -1. Popups and checkboxes never blend: at 1.99 s the earlier key still holds.
INSTANTIATE_TEST_SUITE_P(
    Store, KeyframeTest,
    testing::Values(
        KeyframeCase{"SliderBeforeFirstHolds", Slider(10 * kOne), Slider(20 * kOne), -3, 1,
                     Slider(10 * kOne)},
        KeyframeCase{"SliderAtFirst", Slider(10 * kOne), Slider(20 * kOne), 0, 1,
                     Slider(10 * kOne)},
        KeyframeCase{"SliderQuarterWay", Slider(10 * kOne), Slider(20 * kOne), 1, 2,
                     Slider(25 * kOne / 2)},
        KeyframeCase{"SliderAtSecond", Slider(10 * kOne), Slider(20 * kOne), 8, 4,
                     Slider(20 * kOne)},
        KeyframeCase{"SliderAfterLastHolds", Slider(10 * kOne), Slider(20 * kOne), 30, 1,
                     Slider(20 * kOne)},
        KeyframeCase{"SliderHalfRoundsAwayFromZeroUp", Slider(0), Slider(2), 1, 2, Slider(1)},
        KeyframeCase{"SliderHalfRoundsAwayFromZeroDown", Slider(0), Slider(-2), 1, 2, Slider(-1)},
        KeyframeCase{"SliderRoundsToNearest", Slider(0), Slider(10), 1, 3, Slider(2)},
        KeyframeCase{"SliderFullRange", Slider(INT32_MIN), Slider(INT32_MAX), 1, 1, Slider(-1)},
        KeyframeCase{"PointBothCoordinates", Point(0, 100 * kOne), Point(100 * kOne, 0), 1, 2,
                     Point(25 * kOne, 75 * kOne)},
        KeyframeCase{"ColorChannelsRoundToNearest", Color(255, 0, 0, 0), Color(255, 255, 100, 1), 1,
                     1, Color(255, 128, 50, 1)},
        KeyframeCase{"PopupHoldsTheEarlierKey", Popup(1), Popup(3), 199, 100, Popup(1)},
        KeyframeCase{"PopupAtTheLaterKey", Popup(1), Popup(3), 2, 1, Popup(3)},
        KeyframeCase{"PopupBeforeFirst", Popup(2), Popup(3), -1, 1, Popup(2)},
        KeyframeCase{"CheckboxHolds", Checkbox(0), Checkbox(1), 1, 1, Checkbox(0)},
        KeyframeCase{"CheckboxAfterLast", Checkbox(0), Checkbox(1), 5, 1, Checkbox(1)}),
    [](const testing::TestParamInfo<KeyframeCase>& info) { return info.param.name; });

// The choices string dies before the checks, so the store has to keep its own copy of the text.
// The default must show in the stored record, in the params array and in a checkout alike.
TEST(ParamStoreTest, AddParamAppendsAndSeedsEachIndex) {
  sim::Host host;
  PF_ParamDef popup = Popup(2);
  std::strcpy(popup.name, "Mode");
  {
    std::string choices = "Straight|Fade|Center";
    popup.u.pd.u.namesptr = choices.c_str();
    ASSERT_EQ(Register(host, Slider(5 * kOne)), PF_Err_NONE);
    ASSERT_EQ(Register(host, popup), PF_Err_NONE);
  }  // the registering side's strings are gone

  ASSERT_EQ(host.Registered().size(), 2u);
  EXPECT_STREQ(host.Registered()[1].name, "Mode");
  EXPECT_STREQ(host.Registered()[1].u.pd.u.namesptr, "Straight|Fade|Center");
  EXPECT_EQ(host.Param(1).u.fd.value, 5 * kOne);
  EXPECT_EQ(host.Params()[2]->u.pd.value, 2);
  EXPECT_EQ(Checkout(host, 2, 0, 1).u.pd.value, 2);

  PF_InData* in = host.InData();
  PF_ParamDef def = Slider(0);
  // With the layer and two parameters in place the next free index is 3. An explicit index is
  // accepted there, while 7 would leave a gap.
  EXPECT_EQ(in->inter.add_param(in->effect_ref, 7, &def), PF_Err_INVALID_INDEX);
  EXPECT_EQ(in->inter.add_param(in->effect_ref, 3, &def), PF_Err_NONE);
  EXPECT_EQ(host.Registered().size(), 3u);
}

TEST(ParamStoreTest, CountsEveryCheckoutAgainstItsCheckin) {
  sim::Host host;
  sim::HostProbe probe(host);
  ASSERT_EQ(Register(host, Slider(kOne)), PF_Err_NONE);
  Checkout(host, 1, 0, 1);
  // Set after the first checkout, so that one succeeds and the next is refused.
  probe.FailCallback(sim::Callback::CheckoutParam, PF_Err_OUT_OF_MEMORY);
  PF_Err err = PF_Err_NONE;
  const PF_ParamDef refused = Checkout(host, 1, 0, 1, &err);
  EXPECT_EQ(err, PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(refused.u.fd.value, 0);  // the record is not written

  // The refused checkout counts as well, and its index is logged. An effect that checks in after
  // every attempt therefore stays balanced.
  EXPECT_EQ(probe.CheckoutCount(), 2);
  EXPECT_EQ(probe.CheckinCount(), 2);
  EXPECT_EQ(probe.CheckoutLog(), (std::vector<PF_ParamIndex>{1, 1}));
}

TEST(ParamStoreTest, RefusesWhatItCannotAnswer) {
  sim::Host host;
  PF_Err err = PF_Err_NONE;
  Checkout(host, 40, 0, 1, &err);
  EXPECT_EQ(err, PF_Err_INVALID_INDEX);
  // A time scale of 0 would mean dividing by zero. No parameter is registered here, so this answer
  // also takes precedence over the unknown index.
  Checkout(host, 1, 0, 0, &err);
  EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
  PF_InData* in = host.InData();
  EXPECT_EQ(in->inter.add_param(in->effect_ref, -1, nullptr), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(in->inter.checkout_param(nullptr, 1, 0, 1, 1, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

TEST(ParamStoreTest, LayerIsIndexZero) {
  sim::Host host;
  sim::World layer(3, 2, sim::Depth::k16);
  // The host gets a pointer to the layer, which must live as long as the host uses it.
  host.SetLayer(&layer);

  const PF_ParamDef checkedOut = Checkout(host, 0, 0, 1);
  // The cast gives both list entries the same pointer type, without which the list's type could
  // not be deduced.
  for (const PF_ParamDef* def : {static_cast<const PF_ParamDef*>(host.Params()[0]), &checkedOut}) {
    EXPECT_EQ(def->param_type, PF_Param_LAYER);
    // The same address shows that the record refers to the layer's pixels and does not copy them.
    EXPECT_EQ(def->u.ld.data, layer.get()->data);
    EXPECT_EQ(def->u.ld.width, 3);
    EXPECT_EQ(def->u.ld.height, 2);
    EXPECT_EQ(def->u.ld.world_flags, PF_WorldFlag_DEEP);
  }
}

TEST(ParamStoreTest, ParamArrayFollowsTheCurrentTime) {
  sim::Host host;
  sim::HostProbe probe(host);
  ASSERT_EQ(Register(host, Slider(0)), PF_Err_NONE);
  ASSERT_EQ(Register(host, Checkbox(0)), PF_Err_NONE);
  // Parameter 1 gets keys and parameter 2 none, so the array has to combine a value computed for
  // the time with a stored one.
  probe.AddKeyframe(1, 0.0, Slider(0));
  probe.AddKeyframe(1, 1.0, Slider(8 * kOne));
  host.Param(2).u.bd.value = 1;

  host.SetTime(3, 1, 4);
  PF_ParamDef** params = host.Params();
  // 3/4 s between 0 at 0 s and 8 at 1 s gives 6.
  EXPECT_EQ(params[1]->u.fd.value, 6 * kOne);
  EXPECT_EQ(params[1]->param_type, PF_Param_FIX_SLIDER);
  EXPECT_EQ(params[2]->u.bd.value, 1);
  // Without keyframes the array holds the stored record itself.
  params[2]->u.bd.value = 0;
  EXPECT_EQ(host.Param(2).u.bd.value, 0);
}

}  // namespace
