/*
 * Checks the effect's parameters against a simulated host, from registration to use: the records
 * SetupParams hands over, the values the slider and colour readers return, and the UI updates that
 * follow from Set Color. A typical test builds a sim::Host, registers the parameters, changes a
 * stored value or a host answer, calls the code, and then looks at the result and at the counts of
 * checkouts, checkins and acquired suites. Suites taken through a RenderCall are expected back
 * once it is destroyed, so it must go out of scope before a release check.
 */
#include "params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "entry.h"
#include "host_probe.h"
#include "host_test_support.h"
#include "param_readers.h"
#include "render_call.h"

namespace {

using host_test::RegisterParams;
using host_test::Stored;

// Zeroing the whole record, unions and padding included, makes each field that a builder leaves
// alone compare as zero, and lets records be compared with memcmp.
PF_ParamDef Cleared() {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  return def;
}

// Limits and values are 16.16 fixed point, so 0x640000 means 100. The valid range bounds what can
// be entered and the slider range what the control shows, so the second may be narrower.
PF_ParamDef Slider(A_long id, const char* name, PF_Fixed validMin, PF_Fixed validMax,
                   PF_Fixed sliderMin, PF_Fixed sliderMax, PF_Fixed value) {
  PF_ParamDef def = Cleared();
  def.uu.id = id;
  def.param_type = PF_Param_FIX_SLIDER;
  // The name is copied into a fixed array inside the record, so it must fit there with its
  // terminator.
  std::strcpy(def.name, name);
  def.u.fd.valid_min = validMin;
  def.u.fd.valid_max = validMax;
  def.u.fd.slider_min = sliderMin;
  def.u.fd.slider_max = sliderMax;
  def.u.fd.value = def.u.fd.dephault = value;
  def.u.fd.precision = 1;
  return def;
}

// The label goes into the union's pointer and the record's own name stays empty. Only the pointer
// is kept, so the text must outlive the record, as string literals do. Value and default stay
// zero, which is off.
PF_ParamDef Checkbox(A_long id, const char* label, PF_ParamFlags flags) {
  PF_ParamDef def = Cleared();
  def.uu.id = id;
  def.param_type = PF_Param_CHECKBOX;
  def.flags = flags;
  def.u.bd.u.nameptr = label;
  return def;
}

// The seven records as the host must receive them, written out field by field.
std::vector<PF_ParamDef> ExpectedRecords() {
  // Both coordinates start at 0x320000, which is 50.0 in 16.16.
  PF_ParamDef center = Cleared();
  center.uu.id = 1;
  center.param_type = PF_Param_POINT;
  std::strcpy(center.name, "Center");
  center.u.td.x_value = center.u.td.x_dephault = 0x320000;
  center.u.td.y_value = center.u.td.y_dephault = 0x320000;

  PF_ParamDef burst = Cleared();
  burst.uu.id = 4;
  burst.param_type = PF_Param_POPUP;
  std::strcpy(burst.name, "Burst");
  burst.u.pd.num_choices = 3;
  // Popup choices count from 1, so 2 selects Fade, the second entry of the list separated by bars.
  burst.u.pd.value = burst.u.pd.dephault = 2;
  burst.u.pd.u.namesptr = "Straight|Fade|Center";

  PF_ParamDef color = Cleared();
  color.uu.id = 7;
  color.param_type = PF_Param_COLOR;
  std::strcpy(color.name, "Color");
  color.ui_flags = 32;
  color.flags = 32;
  // The members of PF_Pixel run alpha, red, green, blue, so this is an opaque colour with red 255,
  // green 230 and blue 64. Later tests rely on it as the stored default.
  color.u.cd.value = color.u.cd.dephault = PF_Pixel{255, 255, 230, 64};

  // The order here is the registration order and matches the ids 1 to 7. As fixed point, Intensity
  // allows 0 to 30000, shows 0 to 1000 and starts at 100; Ray Length allows -1000 to 1000, shows
  // -100 to 100 and starts at 50. The casts are needed because the hexadecimal patterns of the
  // negative limits exceed the signed 32-bit range.
  return {center,
          Slider(2, "Intensity", 0, 0x75300000, 0, 0x3E80000, 0x640000),
          Slider(3, "Ray Length", static_cast<PF_Fixed>(0xFC180000), 0x3E80000,
                 static_cast<PF_Fixed>(0xFF9C0000), 0x640000, 0x320000),
          burst,
          Checkbox(5, "Halo Alpha", 0),
          Checkbox(6, "Set Color", 66),
          color};
}

// Uses EXPECT throughout, so one run reports all differing fields of a record.
void ExpectSameRecord(const PF_ParamDef& actual, const PF_ParamDef& expected) {
  EXPECT_EQ(actual.uu.id, expected.uu.id);
  EXPECT_EQ(actual.param_type, expected.param_type);
  EXPECT_STREQ(actual.name, expected.name);
  EXPECT_EQ(actual.ui_flags, expected.ui_flags);
  EXPECT_EQ(actual.flags, expected.flags);
  // The expected type picks the union member to compare. A wrong actual type has already been
  // reported above, and the fields are then still read through the expected layout.
  switch (expected.param_type) {
    case PF_Param_POINT:
      EXPECT_EQ(actual.u.td.x_value, expected.u.td.x_value);
      EXPECT_EQ(actual.u.td.y_value, expected.u.td.y_value);
      EXPECT_EQ(actual.u.td.x_dephault, expected.u.td.x_dephault);
      EXPECT_EQ(actual.u.td.y_dephault, expected.u.td.y_dephault);
      EXPECT_EQ(actual.u.td.restrict_bounds, expected.u.td.restrict_bounds);
      break;
    case PF_Param_FIX_SLIDER:
      EXPECT_EQ(actual.u.fd.value, expected.u.fd.value);
      EXPECT_EQ(actual.u.fd.valid_min, expected.u.fd.valid_min);
      EXPECT_EQ(actual.u.fd.valid_max, expected.u.fd.valid_max);
      EXPECT_EQ(actual.u.fd.slider_min, expected.u.fd.slider_min);
      EXPECT_EQ(actual.u.fd.slider_max, expected.u.fd.slider_max);
      EXPECT_EQ(actual.u.fd.dephault, expected.u.fd.dephault);
      EXPECT_EQ(actual.u.fd.precision, expected.u.fd.precision);
      EXPECT_EQ(actual.u.fd.display_flags, expected.u.fd.display_flags);
      break;
    case PF_Param_POPUP:
      EXPECT_EQ(actual.u.pd.value, expected.u.pd.value);
      EXPECT_EQ(actual.u.pd.num_choices, expected.u.pd.num_choices);
      EXPECT_EQ(actual.u.pd.dephault, expected.u.pd.dephault);
      EXPECT_STREQ(actual.u.pd.u.namesptr, expected.u.pd.u.namesptr);
      break;
    case PF_Param_CHECKBOX:
      EXPECT_EQ(actual.u.bd.value, expected.u.bd.value);
      EXPECT_EQ(actual.u.bd.dephault, expected.u.bd.dephault);
      EXPECT_STREQ(actual.u.bd.u.nameptr, expected.u.bd.u.nameptr);
      break;
    case PF_Param_COLOR:
      // Compares the colour block byte for byte, so fields not set in the expected record must be
      // zero in the actual one as well.
      EXPECT_EQ(std::memcmp(&actual.u.cd, &expected.u.cd, sizeof expected.u.cd), 0);
      break;
    default:
      // A type without its own case fails here instead of passing with its values unchecked.
      ADD_FAILURE() << "unexpected type " << expected.param_type;
  }
}

TEST(SetupParamsTest, RegistersTheSevenRecordsInIndexOrder) {
  sim::Host host;
  host.OutData()->num_params = 0;
  ASSERT_EQ(SetupParams(host.InData(), host.OutData(), host.Params()), PF_Err_NONE);

  const std::vector<PF_ParamDef> expected = ExpectedRecords();
  // Stops on a wrong count, since the loop indexes both lists by the expected size.
  ASSERT_EQ(host.Registered().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].uu.id);
    ExpectSameRecord(host.Registered()[i], expected[i]);
  }
  // Seven registered records plus the input layer, which the host counts as parameter 0.
  EXPECT_EQ(host.OutData()->num_params, 8);
}

// Forwards add_param to the host but refuses the fourth call, Burst.
PF_Err (*gHostAddParam)(PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr) = nullptr;
int gAddParamCalls = 0;
constexpr PF_Err kRefusal = PF_Err_INTERNAL_STRUCT_DAMAGED;

// The host calls add_param through a plain function pointer, which cannot carry state, so the call
// counter and the real callback are globals.
PF_Err RefuseBurst(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
  // Counting comes before the comparison, so calls 1 to 3 are forwarded and the fourth never
  // reaches the host.
  if (++gAddParamCalls == 4) return kRefusal;
  return gHostAddParam(effect_ref, index, def);
}

TEST(SetupParamsTest, RefusedBurstStopsTheRegistrationAndLeavesNumParams) {
  sim::Host host;
  // Works on a copy of the input data, which leaves the host's own callback table alone. The real
  // callback has to be saved before the copy is redirected, or RefuseBurst would have nothing to
  // forward to.
  PF_InData in_data = *host.InData();
  gHostAddParam = in_data.inter.add_param;
  gAddParamCalls = 0;
  in_data.inter.add_param = RefuseBurst;
  // A value SetupParams would not produce itself, so finding it afterwards proves that a failed
  // registration does not write the count.
  host.OutData()->num_params = 77;

  EXPECT_EQ(SetupParams(&in_data, host.OutData(), host.Params()), kRefusal);

  EXPECT_EQ(gAddParamCalls, 4);
  // Center, Intensity and Ray Length got through before the refusal, and they are not taken back.
  ASSERT_EQ(host.Registered().size(), 3u);
  EXPECT_STREQ(host.Registered()[2].name, "Ray Length");
  EXPECT_EQ(host.OutData()->num_params, 77);
}

TEST(SetupParamsTest, WorksWithoutABasicSuite) {
  sim::Host host;
  sim::Effect effect(host, MainEntry);
  PF_InData* in_data = host.InData();
  // With no suite provider at all, setup through MainEntry must still succeed, so nothing on this
  // path may acquire a suite.
  in_data->pica_basicP = nullptr;
  EXPECT_EQ(effect.ParamsSetup(), PF_Err_NONE);
  EXPECT_EQ(host.Registered().size(), 7u);
  EXPECT_EQ(host.OutData()->num_params, 8);
}

TEST(ReadSliderTest, NegativeFractionIsExact) {
  sim::Host host;
  sim::HostProbe probe(host);
  RegisterParams(host);
  // -12.5 * 65536 = -819200. Halves are exact in binary, so the result can be compared without a
  // tolerance, and a reader that dropped the fraction or the sign would fail.
  Stored(host, ParamIndex::RayLength).u.fd.value = -819200;  // -12.5

  EXPECT_EQ(ReadSlider(host.InData(), ParamIndex::RayLength, 0, 1, 1), -12.5);
  EXPECT_EQ(probe.CheckoutCount(), 1);
  EXPECT_EQ(probe.CheckinCount(), 1);
}

TEST(ReadSliderTest, ReadsAtTheGivenTime) {
  sim::Host host;
  sim::HostProbe probe(host);
  RegisterParams(host);
  // Starts from a copy of the registered record, so each keyframe is a complete slider definition
  // and only its value differs.
  PF_ParamDef key = Stored(host, ParamIndex::Intensity);
  key.u.fd.value = 0;
  probe.AddKeyframe(ToHost(ParamIndex::Intensity), 0.0, key);
  key.u.fd.value = 200 * 65536;
  probe.AddKeyframe(ToHost(ParamIndex::Intensity), 1.0, key);

  // Time 3 at a scale of 4 is 0.75 seconds. Between 0 at second 0 and 200 at second 1, that gives
  // 150. Passing the time without its scale would read past the last key.
  EXPECT_EQ(ReadSlider(host.InData(), ParamIndex::Intensity, 3, 1, 4), 150.0);
}

TEST(ReadSliderTest, RefusedCheckoutStillChecksIn) {
  sim::Host host;
  sim::HostProbe probe(host);
  RegisterParams(host);
  probe.FailCallback(sim::Callback::CheckoutParam, PF_Err_INVALID_INDEX);

  // A refused checkout raises no error here: the reader answers 0.0, not the registered default of
  // 50, and the checkin still has to balance the attempt.
  EXPECT_EQ(ReadSlider(host.InData(), ParamIndex::RayLength, 0, 1, 1), 0.0);
  EXPECT_EQ(probe.CheckinCount(), probe.CheckoutCount());
}

TEST(ReadColor8Test, AlphaIsAlwaysFull) {
  sim::Host host;
  RegisterParams(host);
  // The stored alpha of 10 must not come through, while the distinct colour values reveal swapped
  // channels.
  Stored(host, ParamIndex::Color).u.cd.value = PF_Pixel{10, 1, 2, 3};

  const PF_Pixel color = ReadColor8(host.InData(), ParamIndex::Color, 0, 1, 1);
  EXPECT_EQ(color.alpha, 255);
  EXPECT_EQ(color.red, 1);
  EXPECT_EQ(color.green, 2);
  EXPECT_EQ(color.blue, 3);
}

// Which colour the deep readers take by host version: the host's float colour
// answer below, or the stored 8-bit colour converted.
struct VersionCase {
  const char* name;
  A_short major, minor;
  bool hostFloat;
};

class DeepColorVersionTest : public testing::TestWithParam<VersionCase> {};

// The version is compared as a pair, major first. 11.99 stays below the limit although its minor
// number is larger, and 13.0 is above it although its minor number is smaller.
TEST_P(DeepColorVersionTest, TakesHostFloatFromVersion12_11) {
  const VersionCase& c = GetParam();
  sim::Host host;
  sim::HostProbe probe(host);
  RegisterParams(host);
  probe.SetHostVersion(c.major, c.minor);
  // Given as alpha, red, green, blue. None of the four matches the stored colour, so the result
  // shows which source was used.
  probe.SetFloatColorAnswer({0.5f, 0.25f, 0.75f, 0.125f});
  {
    // The inner block ends the life of call before the checks after it, which expect its suites to
    // be released.
    RenderCall call(host.InData(), host.OutData(), host.Params(), nullptr);
    const PF_Pixel16 deep = ReadColor16(call, ParamIndex::Color, 0, 1, 1);
    const PF_PixelFloat flt = ReadColorFloat(call, ParamIndex::Color, 0, 1, 1);
    if (c.hostFloat) {
      // Full scale at 16 bits is 32768, so 0.5 becomes 16384 and 0.125 becomes 4096.
      EXPECT_EQ(deep.alpha, 16384);
      EXPECT_EQ(deep.red, 8192);
      EXPECT_EQ(deep.green, 24576);
      EXPECT_EQ(deep.blue, 4096);
      EXPECT_EQ(flt.alpha, 0.5f);
      EXPECT_EQ(flt.red, 0.25f);
      EXPECT_EQ(flt.green, 0.75f);
      EXPECT_EQ(flt.blue, 0.125f);
    } else {
      // The stored colour scaled from 255 to 32768: 230 * 32768 / 255 = 29555.45 gives 29555, and
      // 64 gives 8224.
      EXPECT_EQ(deep.alpha, 32768);
      EXPECT_EQ(deep.red, 32768);
      EXPECT_EQ(deep.green, 29555);
      EXPECT_EQ(deep.blue, 8224);
      EXPECT_EQ(flt.alpha, 1.0f);
      EXPECT_EQ(flt.red, 1.0f);
      EXPECT_EQ(flt.green, 0.90196085f);
      EXPECT_EQ(flt.blue, 0.25098041f);
    }
  }
  // Acquired once for the command and released with it.
  EXPECT_EQ(probe.AcquireCount("PF ColorParamSuite", 1), c.hostFloat ? 1 : 0);
  EXPECT_TRUE(probe.AllSuitesReleased());
  EXPECT_EQ(probe.CheckinCount(), probe.CheckoutCount());
}

INSTANTIATE_TEST_SUITE_P(Versions, DeepColorVersionTest,
                         testing::Values(VersionCase{"v11_99", 11, 99, false},
                                         VersionCase{"v12_10", 12, 10, false},
                                         VersionCase{"v12_11", 12, 11, true},
                                         VersionCase{"v13_0", 13, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The host's float channel to 16 bits, saturating.
struct FloatTo16Case {
  const char* name;
  float channel;
  A_u_short expected;
};

class FloatTo16Test : public testing::TestWithParam<FloatTo16Case> {};

// The product with 32768 is cut, not rounded: 0.99999994 gives 32767.998 and becomes 32767, and
// 0.9 gives 29491. Values outside 0 to 1 are limited to the ends, and NaN becomes 0.
TEST_P(FloatTo16Test, EveryChannelAlphaIncluded) {
  const FloatTo16Case& c = GetParam();
  sim::Host host;
  RegisterParams(host);
  // No version is set, so this test depends on the simulated host's default being new enough for
  // the float colour path.
  sim::HostProbe(host).SetFloatColorAnswer({c.channel, c.channel, c.channel, c.channel});
  RenderCall call(host.InData(), host.OutData(), host.Params(), nullptr);

  const PF_Pixel16 deep = ReadColor16(call, ParamIndex::Color, 0, 1, 1);
  EXPECT_EQ(deep.alpha, c.expected);
  EXPECT_EQ(deep.red, c.expected);
  EXPECT_EQ(deep.green, c.expected);
  EXPECT_EQ(deep.blue, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, FloatTo16Test,
    testing::Values(FloatTo16Case{"Half", 0.5f, 16384}, FloatTo16Case{"PointNine", 0.9f, 29491},
                    FloatTo16Case{"One", 1.0f, 32768}, FloatTo16Case{"Above", 1.5f, 32768},
                    FloatTo16Case{"JustBelowOne", 0.99999994f, 32767},
                    FloatTo16Case{"Negative", -0.2f, 0}, FloatTo16Case{"Zero", 0.0f, 0},
                    FloatTo16Case{"NaN", std::numeric_limits<float>::quiet_NaN(), 0},
                    FloatTo16Case{"Infinity", std::numeric_limits<float>::infinity(), 32768}),
    [](const auto& info) { return std::string(info.param.name); });

// The 8-bit fallback of both deep readers, one stored channel value per row.
struct FallbackCase {
  const char* name;
  A_u_char channel;
  A_u_short deep;
  float flt;
};

class ColorFallbackTest : public testing::TestWithParam<FallbackCase> {};

// Unlike the float path, this conversion rounds: 1 * 32768 / 255 = 128.5 and a little more, which
// becomes 129. For 128 the product is 16448.25 and becomes 16448.
TEST_P(ColorFallbackTest, ConvertsTheStoredColour) {
  const FallbackCase& c = GetParam();
  sim::Host host;
  RegisterParams(host);
  // 12.10 is just under the limit for the host's float colour, so both readers use the stored
  // 8-bit value.
  sim::HostProbe(host).SetHostVersion(12, 10);
  Stored(host, ParamIndex::Color).u.cd.value = PF_Pixel{c.channel, c.channel, c.channel, c.channel};
  RenderCall call(host.InData(), host.OutData(), host.Params(), nullptr);

  const PF_Pixel16 deep = ReadColor16(call, ParamIndex::Color, 0, 1, 1);
  const PF_PixelFloat flt = ReadColorFloat(call, ParamIndex::Color, 0, 1, 1);
  // Alpha is read as full whatever is stored.
  EXPECT_EQ(deep.alpha, 32768);
  EXPECT_EQ(flt.alpha, 1.0f);
  for (A_u_short channel : {deep.red, deep.green, deep.blue}) EXPECT_EQ(channel, c.deep);
  for (float channel : {flt.red, flt.green, flt.blue}) EXPECT_EQ(channel, c.flt);
}

INSTANTIATE_TEST_SUITE_P(Channels, ColorFallbackTest,
                         testing::Values(FallbackCase{"Zero", 0, 0, 0.0f},
                                         FallbackCase{"One", 1, 129, 0.00392156886f},
                                         FallbackCase{"Quarter", 64, 8224, 0.250980407f},
                                         FallbackCase{"Half", 128, 16448, 0.501960814f},
                                         FallbackCase{"Green", 230, 29555, 0.90196085f},
                                         FallbackCase{"Full", 255, 32768, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// When the suite exists but its call fails, both readers quietly use the stored colour. The failed
// call does not cost the suite either: the second read reuses it, so the count stays at 1.
TEST(DeepColorTest, RefusedFloatColourFallsBackToTheStoredColour) {
  sim::Host host;
  sim::HostProbe probe(host);
  RegisterParams(host);
  probe.SetFloatColorAnswer({0.5f, 0.5f, 0.5f, 0.5f});
  probe.FailCallback(sim::Callback::FloatColor, PF_Err_INTERNAL_STRUCT_DAMAGED);
  {
    RenderCall call(host.InData(), host.OutData(), host.Params(), nullptr);
    const PF_Pixel16 deep = ReadColor16(call, ParamIndex::Color, 0, 1, 1);
    const PF_PixelFloat flt = ReadColorFloat(call, ParamIndex::Color, 0, 1, 1);
    EXPECT_EQ(deep.alpha, 32768);
    EXPECT_EQ(deep.red, 32768);
    EXPECT_EQ(deep.green, 29555);
    EXPECT_EQ(deep.blue, 8224);
    EXPECT_EQ(flt.alpha, 1.0f);
    EXPECT_EQ(flt.red, 1.0f);
    EXPECT_EQ(flt.green, 0.90196085f);
    EXPECT_EQ(flt.blue, 0.25098041f);
  }
  EXPECT_EQ(probe.AcquireCount("PF ColorParamSuite", 1), 1);
  EXPECT_TRUE(probe.AllSuitesReleased());
}

// The float reader passes the host's numbers on unchanged, including 1.5 and -0.5, and ignores the
// stored alpha of 10. Limiting happens only in the 16-bit reader, where alpha 0.25 becomes 8192.
TEST(DeepColorTest, HostFloatKeepsTheHostsAlphaAndIsNotClamped) {
  sim::Host host;
  RegisterParams(host);
  Stored(host, ParamIndex::Color).u.cd.value = PF_Pixel{10, 255, 230, 64};
  sim::HostProbe(host).SetFloatColorAnswer({0.25f, 1.5f, -0.5f, 0.0f});
  RenderCall call(host.InData(), host.OutData(), host.Params(), nullptr);

  const PF_PixelFloat flt = ReadColorFloat(call, ParamIndex::Color, 0, 1, 1);
  EXPECT_EQ(flt.alpha, 0.25f);
  EXPECT_EQ(flt.red, 1.5f);
  EXPECT_EQ(flt.green, -0.5f);
  EXPECT_EQ(flt.blue, 0.0f);
  EXPECT_EQ(ReadColor16(call, ParamIndex::Color, 0, 1, 1).alpha, 8192);
}

// A missing suite is treated differently from a failing call: the reader throws a PF_Err instead
// of falling back to the stored colour. Callers of the deep readers must be ready for that
// exception.
TEST(DeepColorTest, MissingColorParamSuiteRaisesTheMissingSuiteError) {
  sim::Host host;
  sim::HostProbe probe(host);
  RegisterParams(host);
  probe.RefuseSuite("PF ColorParamSuite");
  RenderCall call(host.InData(), host.OutData(), host.Params(), nullptr);

  try {
    ReadColor16(call, ParamIndex::Color, 0, 1, 1);
    ADD_FAILURE() << "no error raised";
  } catch (const PF_Err err) {
    EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
  }
  // Holds after the exception as well, so a throw may not leave a parameter checked out.
  EXPECT_EQ(probe.CheckinCount(), probe.CheckoutCount());
}

// Color follows Set Color, through the command's parameter array.
struct ColorUiCase {
  const char* name;
  PF_Cmd cmd;
  A_long setColor;
  bool disabled;
};

class ColorUiTest : public testing::TestWithParam<ColorUiCase> {};

// Runs the command through MainEntry and inspects the single update it sends. The new state has to
// arrive as a changed copy, with the host's own record left as it was.
TEST_P(ColorUiTest, HandsTheHostAChangedCopy) {
  const ColorUiCase& c = GetParam();
  sim::Host host;
  sim::HostProbe probe(host);
  RegisterParams(host);
  sim::Effect effect(host, MainEntry);
  Stored(host, ParamIndex::SetColor).u.bd.value = c.setColor;
  PF_ParamDef& hostColor = Stored(host, ParamIndex::Color);
  // Starts in the opposite of the expected state, so an update that merely repeats the stored
  // flags fails.
  hostColor.ui_flags = c.disabled ? 0 : PF_PUI_DISABLED;
  const PF_ParamDef before = hostColor;

  EXPECT_EQ(effect.Call(c.cmd), PF_Err_NONE);

  ASSERT_EQ(host.UiUpdates().size(), 1u);
  const sim::UiUpdate& update = host.UiUpdates()[0];
  EXPECT_EQ(update.index, 7);
  EXPECT_EQ((update.def.ui_flags & PF_PUI_DISABLED) != 0, c.disabled);
  // Color is registered with this flag, and neither enabling nor disabling changes it.
  EXPECT_EQ(update.def.flags, PF_ParamFlag_COLLAPSE_TWIRLY);
  EXPECT_EQ(update.def.u.cd.value.green, 230);
  EXPECT_EQ(std::memcmp(&hostColor, &before, sizeof before), 0);
  // Set Color is read from the parameter array passed with the command, so no checkout is
  // expected.
  EXPECT_EQ(probe.CheckoutCount(), 0);
  EXPECT_EQ(probe.AcquireCount("PF Param Utils Suite", 2), 1);
  EXPECT_TRUE(probe.AllSuitesReleased());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ColorUiTest,
    testing::Values(ColorUiCase{"ChangedOn", PF_Cmd_USER_CHANGED_PARAM, 1, false},
                    ColorUiCase{"ChangedOff", PF_Cmd_USER_CHANGED_PARAM, 0, true},
                    ColorUiCase{"UpdateOn", PF_Cmd_UPDATE_PARAMS_UI, 1, false},
                    ColorUiCase{"UpdateOff", PF_Cmd_UPDATE_PARAMS_UI, 0, true},
                    ColorUiCase{"AnyNonZeroIsOn", PF_Cmd_UPDATE_PARAMS_UI, -3, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorUiTest, MissingParamUtilsSuiteGives516WithSuitesReleased) {
  sim::Host host;
  sim::HostProbe probe(host);
  RegisterParams(host);
  sim::Effect effect(host, MainEntry);
  probe.RefuseSuite("PF Param Utils Suite");

  // Through the entry point the missing suite comes back as a return code, not as an exception.
  EXPECT_EQ(effect.UpdateParamsUI(), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_TRUE(host.UiUpdates().empty());
  EXPECT_TRUE(probe.AllSuitesReleased());
}

// An error from the host's update call is passed on unchanged; it is neither swallowed nor
// replaced by a general code.
TEST(ColorUiTest, HostAnswerIsTheResult) {
  sim::Host host;
  RegisterParams(host);
  sim::Effect effect(host, MainEntry);
  sim::HostProbe(host).FailCallback(sim::Callback::UpdateParamUI, PF_Err_INVALID_INDEX);

  EXPECT_EQ(effect.UpdateParamsUI(), PF_Err_INVALID_INDEX);
}

// Disabling collapses the twirly of every type but the seven that have none.
struct TwirlyCase {
  const char* name;
  PF_ParamType type;
  bool collapses;
};

class DisableParamTest : public testing::TestWithParam<TwirlyCase> {};

// Disables and then enables the same parameter and compares the two updates. Both calls start from
// the same untouched record, so the second shows no trace of the collapse flag set by the first.
TEST_P(DisableParamTest, CollapsesTheTwirlyByType) {
  const TwirlyCase& c = GetParam();
  sim::Host host;
  RegisterParams(host);
  // Uses its own array, not the host's, so the type at index 2 can be set freely. Each slot needs
  // a valid pointer because the array stands for a command's full parameter list.
  PF_ParamDef defs[kParamCount];
  PF_ParamDef* params[kParamCount];
  for (A_long i = 0; i < kParamCount; ++i) {
    defs[i] = Cleared();
    params[i] = &defs[i];
  }
  defs[2].param_type = c.type;
  // A flag already present shows whether the collapse bit is added to the others or overwrites
  // them.
  defs[2].flags = PF_ParamFlag_SUPERVISE;
  {
    RenderCall call(host.InData(), host.OutData(), params, nullptr);
    EXPECT_EQ(DisableParam(call, ParamIndex::Intensity), PF_Err_NONE);
    EXPECT_EQ(EnableParam(call, ParamIndex::Intensity), PF_Err_NONE);
  }

  ASSERT_EQ(host.UiUpdates().size(), 2u);
  const PF_ParamDef& disabled = host.UiUpdates()[0].def;
  EXPECT_EQ(host.UiUpdates()[0].index, 2);
  EXPECT_EQ(disabled.ui_flags, PF_PUI_DISABLED);
  EXPECT_EQ(disabled.flags,
            PF_ParamFlag_SUPERVISE | (c.collapses ? PF_ParamFlag_COLLAPSE_TWIRLY : 0));
  // Enabling changes only the disabled bit.
  const PF_ParamDef& enabled = host.UiUpdates()[1].def;
  EXPECT_EQ(enabled.ui_flags, 0);
  EXPECT_EQ(enabled.flags, PF_ParamFlag_SUPERVISE);
  EXPECT_EQ(defs[2].ui_flags, 0);
  EXPECT_EQ(defs[2].flags, PF_ParamFlag_SUPERVISE);
  // One suite for both updates.
  EXPECT_EQ(sim::HostProbe(host).AcquireCount("PF Param Utils Suite", 2), 1);
}

// Types outside the known range, such as 13, 40 and -1, count as having a twirly, so a lookup by
// type must handle negative and large numbers.
INSTANTIATE_TEST_SUITE_P(
    Types, DisableParamTest,
    testing::Values(
        TwirlyCase{"Layer", PF_Param_LAYER, false}, TwirlyCase{"Slider", PF_Param_SLIDER, true},
        TwirlyCase{"FixSlider", PF_Param_FIX_SLIDER, true},
        TwirlyCase{"Angle", PF_Param_ANGLE, true}, TwirlyCase{"Checkbox", PF_Param_CHECKBOX, false},
        TwirlyCase{"Color", PF_Param_COLOR, false}, TwirlyCase{"Point", PF_Param_POINT, false},
        TwirlyCase{"Popup", PF_Param_POPUP, false}, TwirlyCase{"Custom", PF_Param_CUSTOM, true},
        TwirlyCase{"NoData", PF_Param_NO_DATA, true},
        TwirlyCase{"FloatSlider", PF_Param_FLOAT_SLIDER, true},
        TwirlyCase{"ArbitraryData", PF_Param_ARBITRARY_DATA, false},
        TwirlyCase{"Path", PF_Param_PATH, false}, TwirlyCase{"Above12", 13, true},
        TwirlyCase{"FarAbove", 40, true}, TwirlyCase{"Negative", -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
