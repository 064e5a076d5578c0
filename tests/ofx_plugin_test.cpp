// The OpenFX bundle in our test host, which hands frames over as MLT's
// openfx module and Natron do: every frame must equal `solvane render` of
// the same picture with the same settings (exactly where the host hands
// straight 8 or 16-bit pixels, within float rounding where it premultiplies
// in float), whatever the host's row order, render scale, pixel aspect,
// instances or threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_support.h"
#include "half_float.h"
#include "ofx_test_host.h"

namespace {

using cli_test::ScratchDir;
using ofx_test::Host;
using ofx_test::HostStyle;
using ofx_test::Picture;

constexpr int kWidth = 48, kHeight = 32;

// The bundle's binary: the build's, or an installed one the install test
// names.
std::string Binary() {
  const char* installed = std::getenv("SOLVANE_TEST_OFX_BINARY");
  return installed && *installed ? installed : SOLVANE_OFX_BINARY;
}

HostStyle Mlt(const char* depth) {
  HostStyle style;
  style.depth = depth;
  style.negativeRowBytes = true;
  style.normalisedDefaultsConverted = false;
  style.clipPropertiesAtCreate = false;
  style.frameRate = 0.0;
  return style;
}

HostStyle Half() {
  HostStyle style;
  style.depth = kOfxBitDepthHalf;
  return style;
}

HostStyle Natron() {
  HostStyle style;
  style.context = kOfxImageEffectContextGeneral;
  style.depth = kOfxBitDepthFloat;
  style.premultiplied = true;
  return style;
}

double MaxOf(const std::string& depth) {
  if (depth == kOfxBitDepthByte) return 255.0;
  if (depth == kOfxBitDepthShort) return 65535.0;
  return 0.0;  // float: as it is
}

// A bright disc off centre on a dim gradient whose alpha falls off to the
// left, its values on the depth's own steps.
Picture TestPicture(const std::string& depth) {
  Picture picture{kWidth, kHeight, {}};
  const double max = MaxOf(depth);
  const bool half = depth == kOfxBitDepthHalf;
  const auto step = [max, half](double v) {
    if (half) return cli::openfx::HalfToFloat(cli::openfx::FloatToHalf(static_cast<float>(v)));
    return max > 0 ? static_cast<float>(std::round(v * max) / max) : static_cast<float>(v);
  };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double dx = x - 30.0, dy = y - 12.0;
      const bool disc = dx * dx + dy * dy < 40.0;
      picture.rgba.insert(picture.rgba.end(),
                          {step(disc ? 1.0 : x / 60.0), step(disc ? 0.9 : y / 50.0),
                           step(disc ? 0.7 : 0.3), step(disc ? 1.0 : 0.2 + 0.8 * x / kWidth)});
    }
  }
  return picture;
}

// The picture as a file `solvane render` reads: PNG at 8 and 16 bits, EXR
// for float.
std::string WritePicture(const ScratchDir& dir, const Picture& picture, const std::string& depth) {
  const double max = MaxOf(depth);
  if (max == 0.0) {
    // EXR holds premultiplied colour, as the host multiplies it.
    std::vector<float> premultiplied = picture.rgba;
    for (std::size_t i = 0; i < premultiplied.size(); i += 4) {
      for (std::size_t c = 0; c < 3; ++c) {
        premultiplied[i + c] =
            static_cast<float>(double{premultiplied[i + c]} * premultiplied[i + 3]);
      }
    }
    const std::string path = dir / "in.exr";
    cli_test::WriteFile<float>(path, picture.width, picture.height, premultiplied);
    return path;
  }
  const std::string path = dir / "in.png";
  if (depth == kOfxBitDepthByte) {
    std::vector<std::uint8_t> samples;
    for (const float v : picture.rgba)
      samples.push_back(static_cast<std::uint8_t>(std::lround(v * max)));
    cli_test::WriteFile(path, picture.width, picture.height, samples);
  } else {
    std::vector<std::uint16_t> samples;
    for (const float v : picture.rgba)
      samples.push_back(static_cast<std::uint16_t>(std::lround(v * max)));
    cli_test::WriteFile(path, picture.width, picture.height, samples);
  }
  return path;
}

// `solvane render` of the picture with `options`, straight, top row first.
Picture SolvaneRender(const ScratchDir& dir, const Picture& source, const std::string& depth,
                      const std::vector<std::string>& options) {
  const std::string in = WritePicture(dir, source, depth);
  const std::string out = dir / (MaxOf(depth) == 0.0 ? "out.exr" : "out.png");
  std::vector<std::string> args{"render", in, out};
  args.insert(args.end(), options.begin(), options.end());
  const cli_test::Result result = cli_test::Run(dir, args);
  EXPECT_EQ(result.status, 0) << result.err;
  const cli_test::FileImage file = cli_test::ReadFile(out);
  const double max = MaxOf(depth) == 0.0 ? 1.0 : MaxOf(depth);
  Picture picture{file.header.width, file.header.height, {}};
  for (const float v : file.samples) picture.rgba.push_back(static_cast<float>(v / max));
  // EXR holds premultiplied colour.
  for (std::size_t i = 0; MaxOf(depth) == 0.0 && i < picture.rgba.size(); i += 4) {
    const float alpha = picture.rgba[i + 3];
    for (std::size_t c = 0; c < 3; ++c)
      picture.rgba[i + c] = alpha > 0 ? picture.rgba[i + c] / alpha : 0.0f;
  }
  return picture;
}

// The first pixel that differs by more than `tolerance`, colour under alpha
// 0 aside; empty when none does.
std::string FirstDifference(const Picture& got, const Picture& expected, double tolerance) {
  if (got.width != expected.width || got.height != expected.height) {
    return std::to_string(got.width) + "x" + std::to_string(got.height) + " instead of " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  }
  for (std::size_t i = 0; i < got.rgba.size(); i += 4) {
    if (got.rgba[i + 3] == 0.0f && expected.rgba[i + 3] == 0.0f) continue;
    for (std::size_t c = 0; c < 4; ++c) {
      if (!(std::abs(got.rgba[i + c] - expected.rgba[i + c]) <= tolerance)) {
        return "pixel " + std::to_string(i / 4 % got.width) + "," +
               std::to_string(i / 4 / got.width) + " channel " + std::to_string(c) + ": " +
               std::to_string(got.rgba[i + c]) + " instead of " +
               std::to_string(expected.rgba[i + c]);
      }
    }
  }
  return "";
}

// One row: a host, the parameters it sets, and the same settings as options.
struct Case {
  const char* name;
  HostStyle style;
  std::vector<std::pair<std::string, std::vector<double>>> params;
  std::vector<std::string> options;
  std::vector<OfxTime> times;
  double tolerance;
};

std::vector<Case> Cases() {
  HostStyle half = Mlt(kOfxBitDepthByte);
  half.renderScale = 0.5;
  HostStyle anamorphic = Mlt(kOfxBitDepthShort);
  anamorphic.pixelAspect = 2.0;
  anamorphic.normalisedDefaultsConverted = true;
  // A point on the canonical plane runs up from the bottom, in square
  // pixels: (12, 20) is layer pixel (12, 32 - 20).
  return {
      {"MLT, 8 bits, the defaults, an instance a frame",
       Mlt(kOfxBitDepthByte),
       {},
       {},
       {0, 1, 2},
       0.0},
      {"MLT, 16 bits, moved and screened",
       Mlt(kOfxBitDepthShort),
       {{"center", {12, 20}}, {"intensity", {300}}, {"burst", {2}}, {"composite", {3}}},
       {"--center", "12,12", "--intensity", "300", "--burst", "center", "--composite", "screen"},
       {0, 1},
       0.0},
      {"Natron, premultiplied float, over the picture",
       Natron(),
       {{"rayLength", {-30}}, {"composite", {1}}, {"haloAlpha", {1}}},
       {"--ray-length", "-30", "--composite", "over", "--halo-alpha"},
       {1, 2},
       2e-6},
      {"a host of half floats",
       Half(),
       {{"intensity", {400}}, {"burst", {0}}},
       {"--intensity", "400", "--burst", "straight"},
       {0},
       // The output rounded to halves: 11 bits of precision.
       1.0 / 512.0},
      {"a proxy at half resolution, one colour",
       half,
       {{"center", {40, 8}}, {"setColor", {1}}, {"color", {1.0, 0.5, 0.0}}, {"composite", {1}}},
       {"--resolution", "half", "--center", "40,24", "--set-color", "--color", "255,128,0",
        "--composite", "over"},
       {0},
       0.0},
      {"pixels twice as wide as tall, a threshold",
       anamorphic,
       {{"center", {60, 16}}, {"composite", {2}}, {"threshold", {0.4}}},
       {"--pixel-aspect", "2", "--center", "30,16", "--composite", "add", "--threshold", "0.4"},
       {0},
       0.0},
  };
}

// Every half reads as a float that writes back as the same half, and floats
// round to the nearest half, ties to even.
TEST(HalfFloats, RoundTripAndRoundToNearest) {
  using cli::openfx::FloatToHalf;
  using cli::openfx::HalfToFloat;
  for (std::uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
    const auto half = static_cast<std::uint16_t>(bits);
    const bool nan = (half & 0x7C00) == 0x7C00 && (half & 0x3FF) != 0;
    if (nan) {
      EXPECT_TRUE(std::isnan(HalfToFloat(half)));
    } else {
      EXPECT_EQ(FloatToHalf(HalfToFloat(half)), half) << std::hex << bits;
    }
  }
  const struct {
    float value;
    std::uint16_t half;
  } kRows[] = {{1.0f, 0x3C00},
               {1.0f + 0x1p-11f, 0x3C00},             // tie, to even
               {1.0f + 0x1p-10f + 0x1p-11f, 0x3C02},  // tie, to even
               {65504.0f, 0x7BFF},
               {65519.0f, 0x7BFF},
               {65520.0f, 0x7C00},
               {1e10f, 0x7C00},
               {-2.0f, 0xC000},
               {0x1p-24f, 0x0001},
               {0x1p-25f, 0x0000},
               {0x1.8p-25f, 0x0001},
               {0x1p-14f - 0x1p-25f, 0x0400}};
  for (const auto& row : kRows) EXPECT_EQ(FloatToHalf(row.value), row.half) << row.value;
  EXPECT_EQ(FloatToHalf(std::numeric_limits<float>::quiet_NaN()) & 0x7E00, 0x7E00);
}

class OfxPluginTest : public testing::TestWithParam<Case> {};

TEST_P(OfxPluginTest, FramesEqualSolvaneRender) {
  const Case& c = GetParam();
  ScratchDir dir;
  const Picture source = TestPicture(c.style.depth);
  const Picture expected = SolvaneRender(dir, source, c.style.depth, c.options);
  Host host(c.style);
  // As MLT does: the plug-in loaded, described and an instance made for
  // every frame.
  for (const OfxTime time : c.times) {
    ASSERT_TRUE(host.Load(Binary()));
    ofx_test::Effect* instance = host.CreateInstance();
    ASSERT_NE(instance, nullptr);
    for (const auto& [name, value] : c.params) Host::SetValue(instance, name, value);
    Picture output;
    ASSERT_TRUE(host.Render(instance, source, time, output))
        << testing::PrintToString(host.messages);
    EXPECT_EQ(FirstDifference(output, expected, c.tolerance), "") << "at time " << time;
    EXPECT_EQ(host.imagesHeld, 0);
    host.Unload();
  }
  EXPECT_TRUE(host.messages.empty()) << testing::PrintToString(host.messages);
}

INSTANTIATE_TEST_SUITE_P(Hosts, OfxPluginTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.name)) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           return name;
                         });

TEST(OfxPluginThreads, OneInstanceRendersFromSeveralThreadsAtOnce) {
  const HostStyle style = Natron();
  const Picture source = TestPicture(style.depth);
  Host host(style);
  ASSERT_TRUE(host.Load(Binary()));
  ofx_test::Effect* instance = host.CreateInstance();
  ASSERT_NE(instance, nullptr);
  Host::SetValue(instance, "intensity", {250});
  Picture alone;
  ASSERT_TRUE(host.Render(instance, source, 1, alone));
  std::vector<Picture> outputs(4);
  std::vector<std::thread> threads;
  std::vector<char> rendered(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    threads.emplace_back(
        [&, i] { rendered[i] = host.Render(instance, source, 1.0 + i, outputs[i]); });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    EXPECT_TRUE(rendered[i]);
    EXPECT_EQ(FirstDifference(outputs[i], alone, 0.0), "") << "thread " << i;
  }
  EXPECT_EQ(host.imagesHeld, 0);
}

TEST(OfxPluginErrors, AMissingModuleIsReportedAndNothingCrashes) {
  setenv("SOLVANE_MODULE", "/nonexistent/no-such-module.so", 1);
  Host host(Mlt(kOfxBitDepthByte));
  // A process that loaded the module before keeps its controls: then the
  // instance is refused.
  const bool loaded = host.Load(Binary());
  const bool made = loaded && host.CreateInstance() != nullptr;
  unsetenv("SOLVANE_MODULE");
  EXPECT_FALSE(made);
  ASSERT_FALSE(host.messages.empty());
  EXPECT_NE(host.messages.front().find("no-such-module.so"), std::string::npos)
      << host.messages.front();
}

}  // namespace
