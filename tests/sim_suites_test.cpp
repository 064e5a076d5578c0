// The basic suite's ledger and the suites our host serves through it.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "host_probe.h"
#include "samplers.h"

namespace {

struct SuiteName {
  const char* name;
  int32_t version;
};

// The ledger test acquires these in this order and expects the log to list them in the same order.
const SuiteName kServed[] = {
    {kPFSampling8Suite, kPFSampling8SuiteVersion1},
    {kPFSampling16Suite, kPFSampling16SuiteVersion1},
    {kPFSamplingFloatSuite, kPFSamplingFloatSuiteVersion1},
    {kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1},
    {kPFWorldSuite, kPFWorldSuiteVersion2},
    {kPFColorParamSuite, kPFColorParamSuiteVersion1},
    {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion1},
};

// Gets a suite for the tests that only want to call it. It uses EXPECT because ASSERT returns from
// the function without a value, which does not compile here. The suite is not released, so a test
// that checks AllSuitesReleased has to acquire and release by itself.
template <typename Suite>
const Suite* Acquire(sim::Host& host, const char* name, int32_t version) {
  const void* suite = nullptr;
  EXPECT_EQ(host.InData()->pica_basicP->AcquireSuite(name, version, &suite), kSPNoError);
  return static_cast<const Suite*>(suite);
}

TEST(SuiteLedgerTest, EveryServedSuiteIsCountedUntilReleased) {
  sim::Host host;
  sim::HostProbe probe(host);
  SPBasicSuite* basic = host.InData()->pica_basicP;
  std::vector<std::string> expectedLog;
  for (const SuiteName& s : kServed) {
    SCOPED_TRACE(s.name);
    const void* suite = nullptr;
    ASSERT_EQ(basic->AcquireSuite(s.name, s.version, &suite), kSPNoError);
    EXPECT_NE(suite, nullptr);
    EXPECT_EQ(probe.AcquireCount(s.name, s.version), 1);
    // Log entries have the form name/version, with the version in decimal.
    expectedLog.push_back(std::string(s.name) + "/" + std::to_string(s.version));
  }
  // Seven suites are held at this point, so the ledger must not yet balance.
  EXPECT_FALSE(probe.AllSuitesReleased());
  EXPECT_EQ(probe.AcquireLog(), expectedLog);
  for (const SuiteName& s : kServed) {
    EXPECT_EQ(basic->ReleaseSuite(s.name, s.version), kSPNoError);
    EXPECT_EQ(probe.ReleaseCount(s.name, s.version), 1);
  }
  EXPECT_TRUE(probe.AllSuitesReleased());
}

struct RefusalCase {
  const char* name;
  const char* suite;
  int32_t version;
  // Refusal goes by name alone. The version is not passed to the probe.
  const char* refused;  // the suite the host is told to refuse, or nullptr
};

class SuiteRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(SuiteRefusalTest, AnswersAnErrorAndNoSuite) {
  const RefusalCase& c = GetParam();
  sim::Host host;
  sim::HostProbe probe(host);
  if (c.refused) probe.RefuseSuite(c.refused);
  // The pointer starts out as something other than null, so that the check below proves the host
  // cleared it.
  const void* suite = &host;
  EXPECT_EQ(host.InData()->pica_basicP->AcquireSuite(c.suite, c.version, &suite),
            sim::kSuiteNotFoundError);
  EXPECT_EQ(suite, nullptr);
  // A refused request goes to the refusal log and is not counted as an acquisition. The caller
  // therefore owes no release, and the ledger stays balanced.
  EXPECT_EQ(probe.AcquireCount(c.suite, c.version), 0);
  EXPECT_TRUE(probe.AllSuitesReleased());
  EXPECT_EQ(probe.RefusalLog(),
            std::vector<std::string>{std::string(c.suite) + "/" + std::to_string(c.version)});
}

// WrongVersion asks for version 1 of a suite that is served as version 2, so name and version must
// both match. The last two cases name suites that are otherwise served, and fail only because the
// probe was told to refuse them.
INSTANTIATE_TEST_SUITE_P(
    Ledger, SuiteRefusalTest,
    testing::Values(RefusalCase{"Unknown", "PF Nonsense Suite", 1, nullptr},
                    RefusalCase{"WrongVersion", kPFWorldSuite, 1, nullptr},
                    RefusalCase{"RefusedOnRequest", kPFSampling16Suite, 1, kPFSampling16Suite},
                    RefusalCase{"RefusedWorldSuite", kPFWorldSuite, 2, kPFWorldSuite}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(SuiteLedgerTest, ReleaseOfWhatIsNotHeldShowsInTheLedger) {
  sim::Host host;
  sim::HostProbe probe(host);
  EXPECT_NE(host.InData()->pica_basicP->ReleaseSuite(kPFColorParamSuite, 1), kSPNoError);
  // The release is counted although it returned an error. One release against no acquisition
  // leaves the ledger unbalanced, which is how a surplus release in an effect comes to light.
  EXPECT_EQ(probe.ReleaseCount(kPFColorParamSuite, 1), 1);
  EXPECT_FALSE(probe.AllSuitesReleased());
}

TEST(SuiteLedgerTest, AnswersForTheCallingThreadsCurrentHost) {
  sim::Host first;
  sim::Host second;  // current on this thread now
  // AcquireSuite is given no host, so it has to look up the one that is current on the calling
  // thread. Constructing a host makes it current, which is why the later one gets the count.
  Acquire<void>(second, kPFWorldSuite, 2);
  EXPECT_EQ(sim::HostProbe(first).AcquireCount(kPFWorldSuite, 2), 0);
  EXPECT_EQ(sim::HostProbe(second).AcquireCount(kPFWorldSuite, 2), 1);

  SPErr withoutHost = kSPNoError;
  SPErr withHost = kSPNoError;
  std::thread other([&] {
    const void* suite = nullptr;
    // The current host is kept per thread, so a new thread has none. Going through the first
    // host's own InData does not help, and the request is refused until MakeCurrent is called.
    withoutHost = first.InData()->pica_basicP->AcquireSuite(kPFWorldSuite, 2, &suite);
    first.MakeCurrent();
    withHost = first.InData()->pica_basicP->AcquireSuite(kPFWorldSuite, 2, &suite);
  });
  // Both results are locals that the thread writes by reference, so they may be read only after
  // the join.
  other.join();
  EXPECT_EQ(withoutHost, sim::kSuiteNotFoundError);
  EXPECT_EQ(withHost, kSPNoError);
  // The refused attempt was not counted, so only the one after MakeCurrent shows.
  EXPECT_EQ(sim::HostProbe(first).AcquireCount(kPFWorldSuite, 2), 1);
}

TEST(SuitesTest, SamplersAreTheHostSamplersInTheSecondSlot) {
  sim::Host host;
  // Comparing addresses proves that the suite hands out the host's sampler itself, so what is
  // tested of the one holds for the other.
  EXPECT_EQ(Acquire<PF_Sampling8Suite1>(host, kPFSampling8Suite, 1)->subpixel_sample,
            &sim::subpixel_sample);
  EXPECT_EQ(Acquire<PF_Sampling16Suite1>(host, kPFSampling16Suite, 1)->subpixel_sample16,
            &sim::subpixel_sample16);
  EXPECT_EQ(Acquire<PF_SamplingFloatSuite1>(host, kPFSamplingFloatSuite, 1)->subpixel_sample_float,
            &sim::subpixel_sample_float);
  EXPECT_NE(Acquire<PF_IterateFloatSuite1>(host, kPFIterateFloatSuite, 1)->iterate, nullptr);
}

TEST(SuitesTest, FailingSamplerStillFillsItsPixel) {
  sim::Host host;
  sim::HostProbe probe(host);
  sim::World src(2, 2, sim::Depth::k8);
  // The channels are in the order alpha, red, green, blue. The other three pixels stay zero, so a
  // sample taken at the wrong place would differ.
  src.At<PF_Pixel>(1, 1) = {200, 100, 50, 25};
  const PF_SampPB pb = sim::SamplerParamsFor(src.get());
  const auto* suite = Acquire<PF_Sampling8Suite1>(host, kPFSampling8Suite, 1);
  PF_ProgPtr ref = host.InData()->effect_ref;

  probe.FailCallback(sim::Callback::Sampler, PF_Err_INTERNAL_STRUCT_DAMAGED);
  PF_Pixel failed{}, expected{};
  // Coordinates are 16.16 fixed point, so 65536 is 1.0 and both calls sample the pixel at (1, 1)
  // that was set above.
  EXPECT_EQ(suite->subpixel_sample(ref, 65536, 65536, &pb, &failed),
            PF_Err_INTERNAL_STRUCT_DAMAGED);
  // The function called directly is not affected by the forced failure and supplies the expected
  // pixel.
  ASSERT_EQ(sim::subpixel_sample(ref, 65536, 65536, &pb, &expected), PF_Err_NONE);
  EXPECT_EQ(failed.alpha, expected.alpha);
  EXPECT_EQ(failed.red, expected.red);

  // Setting PF_Err_NONE lifts the failure. The suite pointer acquired earlier remains usable and
  // has the plain sampler in its slot again.
  probe.FailCallback(sim::Callback::Sampler, PF_Err_NONE);
  EXPECT_EQ(suite->subpixel_sample, &sim::subpixel_sample);
}

TEST(SuitesTest, WorldSuiteReportsTheFormatOfEachWorld) {
  sim::Host host;
  sim::HostProbe probe(host);
  const auto* suite = Acquire<PF_WorldSuite2>(host, kPFWorldSuite, 2);
  const struct {
    sim::Depth depth;
    PF_PixelFormat format;
  } cases[] = {{sim::Depth::k8, PF_PixelFormat_ARGB32},
               {sim::Depth::k16, PF_PixelFormat_ARGB64},
               {sim::Depth::kFloat, PF_PixelFormat_ARGB128}};
  for (const auto& c : cases) {
    const sim::World world(2, 1, c.depth);
    // The query must also succeed for a copy, which has a struct and pixels of its own.
    const sim::World copy = world;
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    EXPECT_EQ(suite->PF_GetPixelFormat(copy.get(), &format), PF_Err_NONE);
    EXPECT_EQ(format, c.format);
    sim::World source = world;
    // The address is noted before the move, since the source no longer has it afterwards.
    const PF_PixelPtr pixels = source.get()->data;
    const sim::World moved = std::move(source);
    EXPECT_EQ(moved.get()->data, pixels) << "moved, not copied";
    EXPECT_EQ(source.get()->data, nullptr);
    EXPECT_EQ(sim::DepthOfWorld(moved.get()), c.depth);
  }
  // This struct was filled in by hand and does not belong to a sim::World, so the host cannot tell
  // its format. It answers with an error and leaves the caller's variable alone.
  PF_EffectWorld stranger{};
  PF_PixelFormat format = PF_PixelFormat_INVALID;
  EXPECT_NE(suite->PF_GetPixelFormat(&stranger, &format), PF_Err_NONE);
  EXPECT_EQ(format, PF_PixelFormat_INVALID);

  // From here on the host reports this value for whatever world it is asked about, even the one it
  // has just refused.
  probe.SetReportedPixelFormat(0x12345678);
  EXPECT_EQ(suite->PF_GetPixelFormat(&stranger, &format), PF_Err_NONE);
  EXPECT_EQ(format, 0x12345678);

  probe.FailCallback(sim::Callback::GetPixelFormat, PF_Err_OUT_OF_MEMORY);
  format = PF_PixelFormat_INVALID;
  EXPECT_EQ(suite->PF_GetPixelFormat(&stranger, &format), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(format, PF_PixelFormat_INVALID);
  // Three worlds, the refused stranger, the overridden answer and the forced failure make six:
  // queries that fail are counted too.
  EXPECT_EQ(probe.PixelFormatQueries(), 6);
}

TEST(SuitesTest, FloatColorIsEachChannelOver255) {
  sim::Host host;
  const auto* suite = Acquire<PF_ColorParamSuite1>(host, kPFColorParamSuite, 1);
  PF_ParamDef def{};
  def.param_type = PF_Param_COLOR;
  // The order is alpha, red, green, blue, so alpha is 10 and red is 255.
  def.u.cd.value = {10, 255, 128, 0};
  PF_PixelFloat color{};
  ASSERT_EQ(suite->PF_GetFloatingPointColorFromColorDef(host.InData()->effect_ref, &def, &color),
            PF_Err_NONE);
  // Exact equality is intended: the host must come to the same float as this single division.
  EXPECT_EQ(color.alpha, 10.0f / 255.0f);
  EXPECT_EQ(color.red, 1.0f);
  EXPECT_EQ(color.green, 128.0f / 255.0f);
  EXPECT_EQ(color.blue, 0.0f);

  // The preset answer replaces the conversion and is passed on without limiting, so -1 and 2
  // arrive as they are.
  sim::HostProbe(host).SetFloatColorAnswer({0.5f, -1.0f, 2.0f, 0.25f});
  ASSERT_EQ(suite->PF_GetFloatingPointColorFromColorDef(host.InData()->effect_ref, &def, &color),
            PF_Err_NONE);
  EXPECT_EQ(color.red, -1.0f);
  EXPECT_EQ(color.green, 2.0f);
}

TEST(SuitesTest, UpdateParamUIRecordsACopy) {
  sim::Host host;
  const auto* suite = Acquire<PF_ParamUtilsSuite1>(host, kPFParamUtilsSuite, 2);
  PF_ParamDef def{};
  def.param_type = PF_Param_COLOR;
  def.ui_flags = PF_PUI_DISABLED;
  ASSERT_EQ(suite->PF_UpdateParamUI(host.InData()->effect_ref, 7, &def), PF_Err_NONE);
  // Changing the caller's struct after the call shows whether the host stored a copy or just the
  // pointer.
  def.ui_flags = 0;

  ASSERT_EQ(host.UiUpdates().size(), 1u);
  EXPECT_EQ(host.UiUpdates()[0].index, 7);
  EXPECT_EQ(host.UiUpdates()[0].def.ui_flags, PF_PUI_DISABLED);
}

TEST(SuitesTest, CallbackMadeToFailOrThrowDoesNoWork) {
  sim::Host host;
  sim::HostProbe probe(host);
  const auto* suite = Acquire<PF_ParamUtilsSuite1>(host, kPFParamUtilsSuite, 2);
  PF_ProgPtr ref = host.InData()->effect_ref;
  PF_ParamDef def{};
  probe.FailCallback(sim::Callback::UpdateParamUI, PF_Err_INVALID_CALLBACK);
  EXPECT_EQ(suite->PF_UpdateParamUI(ref, 7, &def), PF_Err_INVALID_CALLBACK);
  // The callback now throws instead of returning the error that was set before.
  probe.ThrowFromCallback(sim::Callback::UpdateParamUI);
  EXPECT_THROW(suite->PF_UpdateParamUI(ref, 7, &def), std::bad_alloc);
  // Neither the failed call nor the throwing one may leave a record behind.
  EXPECT_TRUE(host.UiUpdates().empty());
  // PF_Err_NONE also ends the throwing, so the last call goes through.
  probe.FailCallback(sim::Callback::UpdateParamUI, PF_Err_NONE);
  EXPECT_EQ(suite->PF_UpdateParamUI(ref, 7, &def), PF_Err_NONE);
}

}  // namespace
