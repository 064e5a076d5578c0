// Solvane.aex as a Windows host meets it: loaded with LoadLibraryW, its entry
// found by name and by ordinal, its descriptor read with FindResourceExW, and
// then driven through the entry the ordinal names.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "effect_driver.h"
#include "host_probe.h"
#include "host_test_support.h"
#include "pipl.h"

namespace {

using Bytes = std::vector<uint8_t>;
using host_test::DepthName;

constexpr WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// MultiByteToWideChar runs twice: with no output buffer it returns the number of wide characters
// needed, then it fills the string of that size. The length is passed explicitly, so no
// terminating zero is counted.
std::wstring ModulePath() {
  const std::string path = SOLVANE_MODULE_PATH;
  const int size = static_cast<int>(path.size());
  std::wstring wide(
      static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, path.data(), size, nullptr, 0)),
      L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), size, wide.data(), static_cast<int>(wide.size()));
  for (wchar_t& c : wide) {
    // LoadLibraryW expects backslashes in a path, while build tools often write forward slashes.
    if (c == L'/') c = L'\\';
  }
  return wide;
}

PF_EntryPointFunc AsEntry(FARPROC proc) {
  // The step through void* avoids compiler warnings about casting between unlike function types.
  return reinterpret_cast<PF_EntryPointFunc>(reinterpret_cast<void*>(proc));
}

// The 32-bit value of a property in the descriptor's layout: a 10-byte header,
// then per property vendor, key, id, length and the data. 0 when absent.
uint32_t NumberProperty(const Bytes& pipl, const char (&key)[5]) {
  // Reads four bytes, lowest first. Each is widened to unsigned before its shift, so a high byte
  // of 0x80 or more does not reach a sign bit.
  auto u32 = [&](std::size_t at) {
    return static_cast<uint32_t>(pipl[at]) | static_cast<uint32_t>(pipl[at + 1]) << 8 |
           static_cast<uint32_t>(pipl[at + 2]) << 16 | static_cast<uint32_t>(pipl[at + 3]) << 24;
  };
  // Puts the first character in the top byte: "eVER" becomes 0x65564552, which lies in the
  // descriptor as the bytes 52 45 56 65.
  const uint32_t wanted = static_cast<uint32_t>(static_cast<uint8_t>(key[0])) << 24 |
                          static_cast<uint32_t>(static_cast<uint8_t>(key[1])) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(key[2])) << 8 |
                          static_cast<uint32_t>(static_cast<uint8_t>(key[3]));
  // Data takes a multiple of four bytes, whatever length a property records.
  for (std::size_t at = 10; at + 20 <= pipl.size(); at += 16 + (u32(at + 12) + 3) / 4 * 4) {
    // The loop's bound guarantees 20 bytes from here, the 16-byte property head and four bytes of
    // data, so both reads stay inside. A recorded length of 6 is rounded up to 8, and the next
    // property starts 24 bytes on.
    if (u32(at + 4) == wanted) return u32(at + 16);
  }
  return 0;
}

// Loads the module once per test suite and shares the handle through a static member. GoogleTest
// runs the suite set-up for the derived AexProtocolTest as well, so that suite loads and frees the
// module itself.
class AexTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { module_ = LoadLibraryW(ModulePath().c_str()); }
  static void TearDownTestSuite() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can use module_
    // without checking it.
    ASSERT_NE(module_, nullptr) << SOLVANE_MODULE_PATH << ": error " << GetLastError();
  }

  // The descriptor as a host finds it; empty when absent.
  static Bytes Resource(const wchar_t* type, WORD language) {
    const HRSRC info = FindResourceExW(module_, type, MAKEINTRESOURCEW(16000), language);
    if (!info) return {};
    const HGLOBAL loaded = LoadResource(module_, info);
    const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
    if (!data) return {};
    // The resource lies in the module's mapped image, so it is copied out to outlast FreeLibrary;
    // the handle from LoadResource needs no release.
    return Bytes(data, data + SizeofResource(module_, info));
  }

  static HMODULE module_;
};

HMODULE AexTest::module_ = nullptr;

TEST_F(AexTest, ExportsMainEntryByNameAsOrdinalOneAndNothingElse) {
  const FARPROC byName = GetProcAddress(module_, "MainEntry");
  ASSERT_NE(byName, nullptr);
  // MAKEINTRESOURCEA puts a small number where a name pointer goes, and GetProcAddress takes such
  // a value as an ordinal.
  EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(1)), byName);
  EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(2)), nullptr);
  EXPECT_EQ(GetProcAddress(module_, "_MainEntry"), nullptr);
}

// The loader upper-cases the type a host asks for, so "PiPL" finds it too.
TEST_F(AexTest, CarriesTheDescriptorBytesAsPiplResource16000InUsEnglish) {
  const Bytes expected = PiplBytes();
  EXPECT_EQ(Resource(L"PIPL", kUsEnglish), expected);
  EXPECT_EQ(Resource(L"PiPL", kUsEnglish), expected);

  // These 30 literal bytes check the resource without relying on PiplBytes. They span the 10-byte
  // header and one whole property, a 16-byte head with four bytes of data.
  const Bytes start = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00,
                       0x4D, 0x49, 0x42, 0x38, 0x64, 0x6E, 0x69, 0x6B, 0x00, 0x00,
                       0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x54, 0x4B, 0x46, 0x65};
  const Bytes found = Resource(L"PIPL", kUsEnglish);
  // Must be fatal, since the iterator below would run past the end of a shorter resource.
  ASSERT_GE(found.size(), start.size());
  EXPECT_EQ(Bytes(found.begin(), found.begin() + start.size()), start);
}

// After Effects reads the version and flags from the descriptor and again from global set-up, and
// complains when they differ. NumberProperty gives 0 for a missing property, so an absent one
// fails here unless set-up reports 0 too.
TEST_F(AexTest, TheGlobalSetUpAgreesWithTheDescriptor) {
  const Bytes pipl = Resource(L"PIPL", kUsEnglish);
  sim::Host host;
  sim::Effect effect(host, AsEntry(GetProcAddress(module_, MAKEINTRESOURCEA(1))));
  ASSERT_EQ(effect.GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(host.OutData()->my_version, NumberProperty(pipl, "eVER"));
  EXPECT_EQ(static_cast<uint32_t>(host.OutData()->out_flags), NumberProperty(pipl, "eGLO"));
  EXPECT_EQ(static_cast<uint32_t>(host.OutData()->out_flags2), NumberProperty(pipl, "eGL2"));
  // Pins the version to a literal, so the two sources cannot change together unnoticed.
  EXPECT_EQ(host.OutData()->my_version, 0x1A0600u);
}

// Pairs a depth with the suite whose refusal must make a render at that depth fail.
struct DepthCase {
  sim::Depth depth;
  const char* samplingSuite;
};

class AexProtocolTest : public AexTest, public testing::WithParamInterface<DepthCase> {};

// Set-up, parameters, About, a Smart Render and a classic render iterated on
// four threads, then the same frames with the depth's sampling suite refused.
TEST_P(AexProtocolTest, RunsEveryCommandThroughTheEntryByOrdinal) {
  const sim::Depth depth = GetParam().depth;
  const PF_EntryPointFunc entry = AsEntry(GetProcAddress(module_, MAKEINTRESOURCEA(1)));
  ASSERT_NE(entry, nullptr);
  // Host and effect are built anew for each kind of render, so the suite refused at the end of the
  // first pass is available again in the second.
  for (const bool smart : {true, false}) {
    SCOPED_TRACE(smart ? "Smart Render" : "classic render");
    sim::Host host;
    host.SetThreads(4);
    sim::Effect effect(host, entry);
    ASSERT_EQ(effect.GlobalSetup(), PF_Err_NONE);
    ASSERT_EQ(effect.ParamsSetup(), PF_Err_NONE);
    EXPECT_EQ(host.Registered().size(), 7u);
    std::string about;
    ASSERT_EQ(effect.About(&about), PF_Err_NONE);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the text free.
    EXPECT_EQ(about.rfind("Orvandel 1.8.4\rSolvane 2.5, v3.4  (Wintel x64)\r", 0), 0u);
    host_test::SetFrameParams(host, {.centerX = 6.0, .centerY = 5.0, .burst = 2});
    const sim::World layer = host_test::PatternLayer(depth, 12, 10, false);
    const sim::FrameSettings settings = host_test::AtDepth(depth);
    auto render = [&](sim::World* output) {
      return smart ? effect.SmartRender(layer, settings, output)
                   : effect.ClassicRender(layer, settings, output);
    };

    sim::World output;
    EXPECT_EQ(render(&output), PF_Err_NONE);
    // The output may be larger than the 12-pixel layer, so only a lower bound is checked.
    EXPECT_GE(output.width(), 12);
    EXPECT_TRUE(sim::HostProbe(host).AllSuitesReleased());

    // Refused only after the same render has succeeded, so the suite is the one thing that
    // changed. The effect must also ask for it again on this second render, or the refusal would
    // go unnoticed.
    sim::HostProbe(host).RefuseSuite(GetParam().samplingSuite);
    EXPECT_EQ(render(&output), PF_Err_BAD_CALLBACK_PARAM);
    // The error path must give back whatever suites were acquired before the refusal.
    EXPECT_TRUE(sim::HostProbe(host).AllSuitesReleased());
  }
}

// The closing lambda names each case after its depth; GoogleTest accepts only letters, digits and
// underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Depths, AexProtocolTest,
                         testing::Values(DepthCase{sim::Depth::k8, "PF Sampling8 Suite"},
                                         DepthCase{sim::Depth::k16, "PF Sampling16 Suite"},
                                         DepthCase{sim::Depth::kFloat, "PF SamplingFloat Suite"}),
                         [](const auto& info) { return std::string(DepthName(info.param.depth)); });

}  // namespace
