// The command renders exactly what the module computes through our host: the
// file it writes holds the module's pixels, converted only as the file's
// depth demands.
#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "cli_test_support.h"
#include "compositing.h"
#include "frame_sequence.h"
#include "image_reader.h"

namespace {

using cli_test::EffectValues;
using cli_test::FileImage;
using cli_test::RenderRequest;
using cli_test::ScratchDir;

// The expected centres in kOptions, such as 12,8 and 3,2, are written out for this size, so a
// change here has to be carried into those rows. Both sides are even and divide by 4, which keeps
// the half and quarter grids whole: 12 by 8 and 6 by 4.
constexpr int kWidth = 24, kHeight = 16;

// An 8-bit code and a 16-bit host value for every channel: a bright disc on
// gradients, with alpha falling off to the right.
int Code(int x, int y, int channel) {
  // Alpha is full up to column 13, then drops 18 a column and 1 a row: 237 at (14, 0), 60 at (23,
  // 15), so no pixel of the usual picture has zero alpha. From column 28 on it would be negative,
  // as 255 - 15 * 18 is -15, and would wrap in the 8-bit casts: keep pictures narrower than that.
  if (channel == 3) return x < 14 ? 255 : 255 - (x - 13) * 18 - y;
  // The disc has its middle at (8, 6) and a radius of 4, and the remainder below keeps every
  // gradient value within 0 to 255. At (1, 2) channel 1 gives 11 + 28 + 40 = 79.
  const int dx = x - 8, dy = y - 6;
  if (dx * dx + dy * dy <= 16) return channel == 0 ? 250 : channel == 1 ? 200 : 80;
  return (x * 11 + y * 7 * (channel + 1) + channel * 40) % 256;
}
// The code fills the upper bits and a pattern of its own the lower seven, so a path that squeezed
// 16-bit values through 8 bits would show. The largest result is 255 * 128 + 127 = 32767, one
// short of the host's full 32768, and divided by 32767 it stays within 1.
int Value16(int x, int y, int channel) {
  return Code(x, y, channel) * 128 + (x * 7 + y * 3 + channel) % 128;
}

// File samples and world channels, both as doubles.
struct Depths {
  // Becomes the last part of the test's name, so it has to be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* input;  // file name; its extension picks the format
  const char* output;
  OIIO::TypeDesc fileType;
  // The depth of the layer MakeInput builds, and so of the render in this process. It has to be
  // the depth the command arrives at from the file type and depthOption, or the two renders
  // differ.
  sim::Depth renderDepth;
  const char* depthOption;                         // empty: the file's own depth
  bool opaque;                                     // float files only: alpha 1 throughout
  // Both functions get the code and the 16-bit value of the same channel, and a row uses whichever
  // suits it. They have to agree: world is what reading the sample from file at renderDepth must
  // give.
  std::function<double(int code, int v16)> world;  // the layer's channel
  std::function<double(int code, int v16)> file;   // the input file's sample
  // Compared for equality without a tolerance, so it has to follow the writer's rounding to the
  // last bit.
  std::function<double(double)> written;           // a world channel as the output file holds it
};
// GoogleTest finds this by argument lookup and prints the row's name in messages instead of the
// bytes of the struct.
void PrintTo(const Depths& row, std::ostream* os) { *os << row.name; }

// Rounds to the nearest float and widens again. Samples read back are floats, so an expected value
// left at double precision would miss them in the last bits.
double Float(double v) { return static_cast<float>(v); }

// 16-bit samples: host values v to the file and back, and any file value.
double HostToFile16(double v) { return std::floor((v * 65535.0 + 16384.0) / 32768.0); }
// Reaches file values that HostToFile16 cannot give, as 32769 host values cover only part of the
// 65536 file values. The remainder keeps the sum in range: v = 32767 with c = 255 is 65789 and
// wraps to 253.
double AnyFile16(int c, int v) { return (2 * v + c) % 65536; }
// Rounds to the nearest host value: 65535 gives 32768 and 32768 gives 16384. It undoes
// HostToFile16 for host values: 1 is written as 2, and 2 reads back as (65536 + 32767) / 65535,
// rounded down to 1.
double FileToHost16(double f) { return std::floor((f * 32768.0 + 32767.0) / 65535.0); }

// Rows whose render depth differs from the file's spell out the conversion the reader must make.
// For Png8At16, code 200 becomes (200 * 32768 + 127) / 255 = 25700.9, rounded down to 25700. In
// PngAt32 a world value of 0.5 is written as 32768, and values outside 0 to 1 are clamped first.
// ExrAt16 divides by 32768, a power of two, so its samples are exact in float.
const Depths kDepths[] = {
    {"Png8", "in.png", "out.png", OIIO::TypeDesc::UINT8, sim::Depth::k8, "", false,
     [](int c, int) { return c; }, [](int c, int) { return c; }, [](double w) { return w; }},
    {"Png16", "in.png", "out.png", OIIO::TypeDesc::UINT16, sim::Depth::k16, "", false,
     [](int, int v) { return v; }, [](int, int v) { return HostToFile16(v); }, HostToFile16},
    {"Png16AnyFileValue", "in.png", "out.png", OIIO::TypeDesc::UINT16, sim::Depth::k16, "", false,
     [](int c, int v) { return FileToHost16(AnyFile16(c, v)); }, AnyFile16, HostToFile16},
    {"Png8At16", "in.png", "out.png", OIIO::TypeDesc::UINT8, sim::Depth::k16, "16", false,
     [](int c, int) { return std::floor((c * 32768.0 + 127.0) / 255.0); },
     [](int c, int) { return c; }, HostToFile16},
    {"Png16At8", "in.png", "out.png", OIIO::TypeDesc::UINT16, sim::Depth::k8, "8", false,
     [](int c, int v) { return std::floor((AnyFile16(c, v) * 255.0 + 32767.0) / 65535.0); },
     AnyFile16, [](double w) { return w; }},
    // IFF stores tiles only.
    {"Iff8", "in.png", "out.iff", OIIO::TypeDesc::UINT8, sim::Depth::k8, "", false,
     [](int c, int) { return c; }, [](int c, int) { return c; }, [](double w) { return w; }},
    {"Tiff16", "in.tif", "out.tif", OIIO::TypeDesc::UINT16, sim::Depth::k16, "", false,
     [](int, int v) { return v; }, [](int, int v) { return HostToFile16(v); }, HostToFile16},
    {"TiffFloat", "in.tif", "out.tif", OIIO::TypeDesc::FLOAT, sim::Depth::kFloat, "", false,
     [](int, int v) { return Float(v / 32767.0f); }, [](int, int v) { return Float(v / 32767.0f); },
     [](double w) { return w; }},
    // A float render into PNG is written at 16 bits.
    {"PngAt32", "in.png", "out.png", OIIO::TypeDesc::UINT8, sim::Depth::kFloat, "32", false,
     [](int c, int) { return Float(c / 255.0f); }, [](int c, int) { return c; },
     [](double w) { return w <= 0   ? 0.0
                           : w >= 1 ? 65535.0
                                    : std::floor(w * 65535.0 + 0.5); }},
    {"Exr32", "in.exr", "out.exr", OIIO::TypeDesc::FLOAT, sim::Depth::kFloat, "", true,
     [](int, int v) { return Float(v / 32767.0f); }, [](int, int v) { return Float(v / 32767.0f); },
     [](double w) { return w; }},
    {"ExrAt8", "in.exr", "out.exr", OIIO::TypeDesc::FLOAT, sim::Depth::k8, "8", true,
     [](int c, int) { return c; }, [](int c, int) { return Float(c / 255.0f); },
     [](double w) { return Float(static_cast<float>(w) / 255.0f); }},
    {"ExrAt16", "in.exr", "out.exr", OIIO::TypeDesc::FLOAT, sim::Depth::k16, "16", true,
     [](int, int v) { return v; }, [](int, int v) { return Float(v / 32768.0f); },
     [](double w) { return Float(static_cast<float>(w) / 32768.0f); }},
};

// The value of full alpha at each depth. At 16 bits it is 32768 and not 65535, as the host's range
// ends there.
double Opaque(sim::Depth depth) {
  return depth == sim::Depth::k8 ? 255.0 : depth == sim::Depth::k16 ? 32768.0 : 1.0;
}

// The cast to the channel type drops any fraction, so at 8 and 16 bits the callers pass whole
// numbers. The type is taken from the pixel's alpha field, which lets one body serve all three
// pixel structs.
template <typename Pixel>
void SetPixel(sim::World& world, int x, int y, const std::array<double, 4>& rgba) {
  using Channel = decltype(Pixel::alpha);
  // The host's pixel structs start with alpha, while the arrays here run red, green, blue, alpha:
  // index 3 therefore goes first.
  world.At<Pixel>(x, y) = {static_cast<Channel>(rgba[3]), static_cast<Channel>(rgba[0]),
                           static_cast<Channel>(rgba[1]), static_cast<Channel>(rgba[2])};
}

// Picks the pixel struct from the world's own depth. The template argument decides how the bytes
// are laid out, so callers go through here instead of naming a struct themselves.
void SetWorldPixel(sim::World& world, int x, int y, const std::array<double, 4>& rgba) {
  switch (world.depth()) {
    case sim::Depth::k8:
      return SetPixel<PF_Pixel>(world, x, y, rgba);
    case sim::Depth::k16:
      return SetPixel<PF_Pixel16>(world, x, y, rgba);
    case sim::Depth::kFloat:
      return SetPixel<PF_PixelFloat>(world, x, y, rgba);
  }
}

// The reverse of SetWorldPixel: the stored pixel as red, green, blue, alpha in doubles, which hold
// the values of all three depths exactly.
std::array<double, 4> WorldPixel(const sim::World& world, int x, int y) {
  switch (world.depth()) {
    case sim::Depth::k8:
      return cli_test::Rgba(world.At<PF_Pixel>(x, y));
    case sim::Depth::k16:
      return cli_test::Rgba(world.At<PF_Pixel16>(x, y));
    case sim::Depth::kFloat:
      return cli_test::Rgba(world.At<PF_PixelFloat>(x, y));
  }
  // Reached only if depth() is none of the three enumerators; it gives the function a value on
  // every path.
  return {};
}

// Writes the input file and returns the layer the command should hand over.
sim::World MakeInput(const Depths& row, const std::string& path) {
  sim::World layer(kWidth, kHeight, row.renderDepth);
  // Interleaved RGBA, row by row from the top, kept as doubles until the file type is known.
  std::vector<double> samples;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::array<double, 4> rgba{};
      for (int c = 0; c < 4; ++c) {
        // In opaque rows alpha leaves the formulas: the layer gets the depth's full value and the
        // file 1.0. Colour multiplied by alpha is then the colour itself, so these EXR rows test
        // the depth alone, and PremultipliedInput tests the division.
        const bool opaqueAlpha = c == 3 && row.opaque;
        rgba[c] =
            opaqueAlpha ? Opaque(row.renderDepth) : row.world(Code(x, y, c), Value16(x, y, c));
        samples.push_back(opaqueAlpha ? 1.0 : row.file(Code(x, y, c), Value16(x, y, c)));
      }
      SetWorldPixel(layer, x, y, rgba);
    }
  }
  // The vector constructors convert each double to the file's type and cut off fractions. The
  // integer rows supply whole numbers within range, so nothing is lost.
  if (row.fileType == OIIO::TypeDesc::UINT8) {
    cli_test::WriteFile(path, kWidth, kHeight,
                        std::vector<std::uint8_t>(samples.begin(), samples.end()));
  } else if (row.fileType == OIIO::TypeDesc::UINT16) {
    cli_test::WriteFile(path, kWidth, kHeight,
                        std::vector<std::uint16_t>(samples.begin(), samples.end()));
  } else {
    cli_test::WriteFile(path, kWidth, kHeight, std::vector<float>(samples.begin(), samples.end()));
  }
  return layer;
}

// EXR holds premultiplied colour: the written colour times the written alpha.
void ExpectFileHolds(const FileImage& file, const sim::World& rendered,
                     const std::function<double(double)>& written, bool premultiplied) {
  // A failed assertion leaves this helper, not the test that called it. The size is checked first
  // because the index into the samples below is computed from the rendered world's width.
  ASSERT_EQ(file.header.width, rendered.width());
  ASSERT_EQ(file.header.height, rendered.height());
  ASSERT_EQ(file.header.nchannels, 4);
  int lit = 0;
  for (int y = 0; y < rendered.height(); ++y) {
    for (int x = 0; x < rendered.width(); ++x) {
      const std::array<double, 4> pixel = WorldPixel(rendered, x, y);
      // Alpha goes through the output conversion before it multiplies the colour, since the
      // product is made of values as the file holds them.
      const double alpha = written(pixel[3]);
      for (int c = 0; c < 4; ++c) {
        double expected = written(pixel[c]);
        // Done in float and rounded once, because the comparison below is exact. Colour 0.75 under
        // alpha 0.5 is expected as 0.375; alpha itself, channel 3, is never multiplied.
        if (premultiplied && c < 3)
          expected = Float(static_cast<float>(expected) * static_cast<float>(alpha));
        const std::size_t at = (static_cast<std::size_t>(y) * rendered.width() + x) * 4 + c;
        ASSERT_EQ(file.samples[at], expected) << "pixel " << x << "," << y << " channel " << c;
        // Counts colour channels that are not zero in the render made here. Alpha is left out, as
        // an opaque black picture would otherwise count as lit.
        lit += c < 3 && pixel[c] != 0;
      }
    }
  }
  // Two black pictures would agree however wrong the options were, so a render with no light fails
  // even when every sample matched.
  EXPECT_GT(lit, 0) << "the render is black";
}

class DepthRoundTrip : public testing::TestWithParam<Depths> {};

// Runs one set of effect values twice, through the command and through the module in this process,
// and compares the file with the second result. Each row of kDepths thus covers reading,
// conversion to the render depth, and writing.
TEST_P(DepthRoundTrip, FileHoldsTheModulesPixels) {
  const Depths& row = GetParam();
  ScratchDir dir;
  const sim::World layer = MakeInput(row, dir / row.input);
  // These options and the EffectValues further down say the same thing twice; a change to one
  // needs the same change in the other.
  std::vector<std::string> args = {"render",   dir / row.input, dir / row.output,
                                   "--center", "7,5",           "--ray-length",
                                   "40",       "--intensity",   "150"};
  // Tests the first character, so an empty string adds no option and leaves the choice of depth to
  // the command.
  if (*row.depthOption) args.insert(args.end(), {"--depth", row.depthOption});
  const cli_test::Result result = cli_test::Run(dir, args);
  ASSERT_EQ(result.status, 0) << result.err;
  // None of these rows may bring out a note or warning, even where the depth is converted.
  EXPECT_EQ(result.err, "");

  EffectValues values;
  values.centerX = 7;
  values.centerY = 5;
  values.rayLength = 40;
  values.intensity = 150;
  const sim::World rendered = cli_test::RenderInProcess(layer, values, RenderRequest{});
  const FileImage file = cli_test::ReadFile(dir / row.output);
  // Only the EXR rows are compared as premultiplied. TIFF and PNG rows expect the straight colour,
  // the float TIFF included.
  const bool exr = std::string(row.output).ends_with(".exr");
  ExpectFileHolds(file, rendered, row.written, exr);
}

// Names each test after its row, so that a failure reads Png16At8 and not a bare index.
INSTANTIATE_TEST_SUITE_P(Depths, DepthRoundTrip, testing::ValuesIn(kDepths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PremultipliedInput, IsDividedByAlphaOnTheWayIn) {
  ScratchDir dir;
  // Straight colours k / 64 under alphas 1, 1/2 and 1/4 divide back exactly.
  sim::World layer(kWidth, kHeight, sim::Depth::kFloat);
  // Holds the premultiplied samples for the file, while layer gets the straight colours they must
  // turn back into.
  std::vector<float> samples;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Runs 1, 0.5, 0.25 along the row. These are powers of two, so multiplying by them only
      // shifts the exponent and rounds nothing.
      const float alpha = 1.0f / static_cast<float>(1 << (x % 3));
      std::array<double, 4> straight{};
      for (int c = 0; c < 3; ++c) {
        // The integer division comes first: 250 / 4 is 62, then 62 / 64.0 is 0.96875. The result
        // is a whole number of 64ths below 1, which a float holds exactly.
        straight[c] = Code(x, y, c) / 4 / 64.0;
        samples.push_back(static_cast<float>(straight[c]) * alpha);
      }
      straight[3] = alpha;
      samples.push_back(alpha);
      SetWorldPixel(layer, x, y, straight);
    }
  }
  cli_test::WriteFile(dir / "in.exr", kWidth, kHeight, samples);
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "in.exr", dir / "out.exr", "--burst", "center"});
  ASSERT_EQ(result.status, 0) << result.err;
  EffectValues values;
  // The command gets no centre, so the expected values name the middle of the layer, which it has
  // to choose by default. Burst 3 is the number behind "center".
  values.centerX = kWidth / 2;
  values.centerY = kHeight / 2;
  values.burst = 3;
  const sim::World rendered = cli_test::RenderInProcess(layer, values, RenderRequest{});
  ExpectFileHolds(
      cli_test::ReadFile(dir / "out.exr"), rendered, [](double w) { return w; }, true);
}

// The 8-bit layer of the input, at 1/downsample resolution.
sim::World Layer8(int downsample) {
  // Rounds the size up, so a partly covered last column or row still gets a pixel: 25 columns at
  // half resolution give 26 / 2 = 13.
  sim::World layer((kWidth + downsample - 1) / downsample, (kHeight + downsample - 1) / downsample,
                   sim::Depth::k8);
  for (int y = 0; y < layer.height(); ++y) {
    for (int x = 0; x < layer.width(); ++x) {
      std::array<double, 4> rgba{};
      // Takes the top left pixel of each block and averages nothing. With the size rounded up, the
      // last position still lies inside the picture: at a quarter of 24 columns, pixel 5 reads
      // column 20.
      for (int c = 0; c < 4; ++c) rgba[c] = Code(x * downsample, y * downsample, c);
      SetWorldPixel(layer, x, y, rgba);
    }
  }
  return layer;
}

// Always four channels. Other sizes extend the same formulas, so they are bound by the width at
// which the alpha of Code turns negative.
void WriteInput8(const std::string& path, int width = kWidth, int height = kHeight) {
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) samples.push_back(static_cast<std::uint8_t>(Code(x, y, c)));
    }
  }
  cli_test::WriteFile(path, width, height, samples);
}

// One setting in two languages: args as the user types it, values and request as the module
// receives it. Neither is derived from the other, so a parser that misreads an option makes the
// pictures differ.
struct OptionsCase {
  const char* name;
  std::vector<std::string> args;
  EffectValues values;
  RenderRequest request;
};
void PrintTo(const OptionsCase& row, std::ostream* os) { *os << row.name; }

// Starts from the defaults of EffectValues and touches only what the row names. The centre is
// always given, because its default depends on the size of the layer; change may be empty.
EffectValues Values(double x, double y, std::function<void(EffectValues&)> change = {}) {
  EffectValues values;
  values.centerX = x;
  values.centerY = y;
  if (change) change(values);
  return values;
}

// Unlike in Values, change must hold a function: calling an empty std::function throws.
RenderRequest Request(std::function<void(RenderRequest&)> change) {
  RenderRequest request;
  change(request);
  return request;
}

// An empty last field stands for a default request. Negative lengths are passed as words that
// begin with a dash, and "Center" is spelled with a capital, so both have to be accepted. At
// reduced resolution the expected centre is divided by the factor: 9,7 at half is 4.5,3.5, and the
// default 12,8 at a quarter is 3,2.
const OptionsCase kOptions[] = {
    // The default Center is the middle of the layer.
    {"Defaults", {}, Values(12, 8), {}},
    {"StraightNegativeLength",
     {"--burst", "straight", "--ray-length", "-30", "--center", "3,12"},
     Values(3, 12, [](EffectValues& v) { v.burst = 1, v.rayLength = -30; }),
     {}},
    {"CenterBurstHaloAlpha",
     {"--burst", "Center", "--halo-alpha", "--ray-length", "60.5"},
     Values(12, 8, [](EffectValues& v) { v.burst = 3, v.haloAlpha = true, v.rayLength = 60.5; }),
     {}},
    {"SetColorHex",
     {"--set-color", "--color", "#4080c0", "--center", "20.25,2.5"},
     Values(20.25, 2.5,
            [](EffectValues& v) {
              // Colours here begin with alpha, set to 255, and the three hexadecimal pairs of the
              // option follow as red, green and blue.
              v.setColor = true, v.color = {255, 0x40, 0x80, 0xC0};
            }),
     {}},
    {"SetColorTriplet",
     {"--set-color", "--color", "10,200,30", "--intensity", "0"},
     Values(12, 8,
            [](EffectValues& v) {
              v.setColor = true, v.color = {255, 10, 200, 30}, v.intensity = 0;
            }),
     {}},
    {"Draft", {"--quality", "draft"}, Values(12, 8), Request([](RenderRequest& r) {
       r.quality = PF_Quality_LO;
     })},
    {"PixelAspect", {"--pixel-aspect", "2/1"}, Values(12, 8), Request([](RenderRequest& r) {
       r.pixelAspect = {2, 1};
     })},
    // Positions are in full-resolution pixels, handed on in the half grid.
    {"HalfResolution",
     {"--resolution", "half", "--center", "9,7"},
     Values(4.5, 3.5),
     Request(
         [](RenderRequest& r) { r.downsample = 2, r.fullWidth = kWidth, r.fullHeight = kHeight; })},
    {"QuarterResolutionDefaultCenter",
     {"--resolution", "quarter"},
     Values(3, 2),
     Request(
         [](RenderRequest& r) { r.downsample = 4, r.fullWidth = kWidth, r.fullHeight = kHeight; })},
    {"FullExtent",
     {"--extent", "full", "--ray-length", "120"},
     Values(12, 8, [](EffectValues& v) { v.rayLength = 120; }),
     Request([](RenderRequest& r) { r.fullExtent = true; })},
    {"Classic", {"--classic", "--center", "5,5"}, Values(5, 5), Request([](RenderRequest& r) {
       r.classic = true;
     })},
};

class Options : public testing::TestWithParam<OptionsCase> {};

// The expected layer is sampled at the row's factor while the file on disk stays at full size, so
// the command's own reduction is tested along with its options.
TEST_P(Options, FileHoldsTheModulesPixels) {
  const OptionsCase& row = GetParam();
  ScratchDir dir;
  WriteInput8(dir / "in.png");
  std::vector<std::string> args = {"render", dir / "in.png", dir / "out.png"};
  args.insert(args.end(), row.args.begin(), row.args.end());
  const cli_test::Result result = cli_test::Run(dir, args);
  ASSERT_EQ(result.status, 0) << result.err;

  const sim::World rendered =
      cli_test::RenderInProcess(Layer8(row.request.downsample), row.values, row.request);
  // The render and the PNG are both 8-bit, so the world's codes are expected unchanged.
  ExpectFileHolds(
      cli_test::ReadFile(dir / "out.png"), rendered, [](double w) { return w; }, false);
}

INSTANTIATE_TEST_SUITE_P(Cases, Options, testing::ValuesIn(kOptions),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes EXR because its header keeps two windows: the data window, where the pixels lie, and the
// display window, the frame they belong to.
TEST(Extent, FullIsLargerThanTheLayerAndPlacedAroundIt) {
  ScratchDir dir;
  WriteInput8(dir / "in.png");
  const cli_test::Result result = cli_test::Run(
      dir, {"render", dir / "in.png", dir / "out.exr", "--extent", "full", "--ray-length", "120"});
  ASSERT_EQ(result.status, 0) << result.err;
  const FileImage file = cli_test::ReadFile(dir / "out.exr");
  EXPECT_GT(file.header.width, kWidth);
  EXPECT_GT(file.header.height, kHeight);
  // Negative corners mean that the rays reach past the left and top edges. The display window has
  // to keep the layer's size, or the position of the larger picture would be lost.
  EXPECT_LT(file.header.x, 0);
  EXPECT_LT(file.header.y, 0);
  EXPECT_EQ(file.header.full_width, kWidth);
  EXPECT_EQ(file.header.full_height, kHeight);
}

// Both sides are odd, so rounding down would be caught: 25 by 15 has to give 13 by 8, not 12 by 7.
TEST(Resolution, HalfGivesHalfTheSizeRoundedUp) {
  ScratchDir dir;
  // A flat picture is enough, as only the size of the output is looked at. The round brackets
  // matter: they ask for 1500 samples of value 200.
  cli_test::WriteFile(dir / "odd.png", 25, 15, std::vector<std::uint8_t>(25 * 15 * 4, 200));
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "odd.png", dir / "out.png", "--resolution", "half"});
  ASSERT_EQ(result.status, 0) << result.err;
  const FileImage file = cli_test::ReadFile(dir / "out.png");
  EXPECT_EQ(file.header.width, 13);
  EXPECT_EQ(file.header.height, 8);
}

// Files are read a band of rows at a time: a file of several bands, in
// scanlines or in tiles, still gives the layer point-sampled from every band.
struct TallCase {
  const char* name;
  const char* file;
  // Tile size passed to WriteFile, with 0 in the scanline rows. TIFF demands multiples of 16.
  int tile;
  // The test turns 3 into "third" and every other value into "full", so a row with another factor
  // needs a change there too.
  int downsample;
};
void PrintTo(const TallCase& row, std::ostream* os) { *os << row.name; }

const TallCase kTall[] = {
    {"PngScanlines", "tall.png", 0, 1},
    {"PngScanlinesThird", "tall.png", 0, 3},
    {"TiffTiles", "tall.tif", 16, 1},
    {"TiffTilesThird", "tall.tif", 16, 3},
};

class TallFile : public testing::TestWithParam<TallCase> {};

TEST_P(TallFile, EveryBandReachesTheLayer) {
  const TallCase& row = GetParam();
  // 151 rows are nine tile rows of 16 and a rest of 7, so the last tiles are only partly filled.
  // At a third the layer is 4 by 51, and its last pixel reads column 9, row 150: the very corner
  // of the file.
  constexpr int kTallWidth = 10, kTallHeight = 151;
  ScratchDir dir;
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < kTallHeight; ++y) {
    for (int x = 0; x < kTallWidth; ++x) {
      // With 10 columns the alpha stays at 255 throughout. The colours change from row to row, so
      // rows read from the wrong place would show in the render.
      for (int c = 0; c < 4; ++c) samples.push_back(static_cast<std::uint8_t>(Code(x, y, c)));
    }
  }
  cli_test::WriteFile(dir / row.file, kTallWidth, kTallHeight, samples, 4, row.tile);
  const char* resolution = row.downsample == 3 ? "third" : "full";
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / row.file, dir / "out.png", "--resolution", resolution,
                          "--center", "6,75", "--ray-length", "30"});
  ASSERT_EQ(result.status, 0) << result.err;

  const int f = row.downsample;
  sim::World layer((kTallWidth + f - 1) / f, (kTallHeight + f - 1) / f, sim::Depth::k8);
  for (int y = 0; y < layer.height(); ++y) {
    for (int x = 0; x < layer.width(); ++x) {
      std::array<double, 4> rgba{};
      for (int c = 0; c < 4; ++c) rgba[c] = Code(x * f, y * f, c);
      SetWorldPixel(layer, x, y, rgba);
    }
  }
  // Unlike Layer8, which works from kWidth and kHeight, this test has a size of its own, so the
  // layer and the full-resolution size in the request are built here.
  RenderRequest request;
  request.downsample = f;
  request.fullWidth = kTallWidth;
  request.fullHeight = kTallHeight;
  // The centre is handed over in pixels of the reduced grid: 6,75 becomes 2,25 at a third. The ray
  // length is not divided; it is 30 at either resolution.
  const sim::World rendered = cli_test::RenderInProcess(
      layer, Values(6.0 / f, 75.0 / f, [](EffectValues& v) { v.rayLength = 30; }), request);
  ExpectFileHolds(
      cli_test::ReadFile(dir / "out.png"), rendered, [](double w) { return w; }, false);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TallFile, testing::ValuesIn(kTall),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the geometry agrees (the whole layer at origin 0, an even size), the
// classic render and Smart Render give the same pixels, on one thread or many.
struct SameCase {
  const char* name;
  // Options of the two runs. The test compares the two files only with each other, so a row states
  // that the options agree, not what the picture looks like.
  std::vector<std::string> first, second;
  const char* extension = ".png";  // of both outputs
};
void PrintTo(const SameCase& row, std::ostream* os) { *os << row.name; }

// Each row changes one thing between its two runs and repeats the rest. An extension left out
// means PNG.
const SameCase kSame[] = {
    {"ClassicFullResolution", {"--center", "6,4"}, {"--center", "6,4", "--classic"}},
    {"ClassicHalfResolution", {"--resolution", "half"}, {"--resolution", "half", "--classic"}},
    {"ClassicCenterBurst",
     {"--burst", "center", "--ray-length", "-80"},
     {"--burst", "center", "--ray-length", "-80", "--classic"}},
    {"OneThread", {"--ray-length", "90"}, {"--ray-length", "90", "--threads", "1"}},
    // Lossless levels change the file's size, never its pixels.
    {"PngStored", {}, {"--compression", "0"}},
    {"PngSmallest", {}, {"--compression", "9"}},
    {"TiffFastest", {}, {"--compression", "1"}, ".tif"},
    {"ExrStored", {}, {"--compression", "0"}, ".exr"},
    {"ExrSmallest", {}, {"--compression", "9"}, ".exr"},
};

class SamePixels : public testing::TestWithParam<SameCase> {};

// Renders the same input twice within one scratch directory and compares the results.
TEST_P(SamePixels, FilesAgree) {
  const SameCase& row = GetParam();
  ScratchDir dir;
  WriteInput8(dir / "in.png");
  const std::string firstFile = dir / (std::string("first") + row.extension);
  const std::string secondFile = dir / (std::string("second") + row.extension);
  std::vector<std::string> first = {"render", dir / "in.png", firstFile};
  std::vector<std::string> second = {"render", dir / "in.png", secondFile};
  first.insert(first.end(), row.first.begin(), row.first.end());
  second.insert(second.end(), row.second.begin(), row.second.end());
  ASSERT_EQ(cli_test::Run(dir, first).status, 0);
  ASSERT_EQ(cli_test::Run(dir, second).status, 0);
  // Compares decoded samples and not bytes, since another compression level gives a different file
  // for the same picture.
  EXPECT_EQ(cli_test::ReadFile(firstFile).samples, cli_test::ReadFile(secondFile).samples);
}

INSTANTIATE_TEST_SUITE_P(Cases, SamePixels, testing::ValuesIn(kSame),
                         [](const auto& info) { return std::string(info.param.name); });

// A Center given as percentages of the layer renders the bytes of its twin in
// pixels: percentages of the full-resolution layer, at every resolution, and
// keyframes interpolated between the pixels they stand for.
struct PercentCase {
  const char* name;
  int width, height;
  std::vector<std::string> percent, pixels;  // the options after INPUT OUTPUT
  // Null for a single picture. Otherwise it has to be "0-4", because the test looks for exactly
  // those five frames.
  const char* frames = nullptr;              // a sequence of these frames
};
void PrintTo(const PercentCase& row, std::ostream* os) { *os << row.name; }

// The pixel twin is the percentage worked out by hand on the full-size layer: 50% of 25 is 12.5,
// -40% of 25 is -10, and 99.5% of 17 is 16.915. It stays in full-resolution pixels at half
// resolution too. The last row has keys at frames 1 and 3 but renders 0 to 4, so frames before the
// first and after the last key are compared as well.
const PercentCase kPercents[] = {
    {"MiddleOfAnEvenLayer", 24, 16, {"--center", "50%,50%"}, {"--center", "12,8"}},
    {"MiddleOfAnOddLayer", 25, 17, {"--center", "50%,50%"}, {"--center", "12.5,8.5"}},
    {"MiddleIsTheDefault", 25, 17, {"--center", "50%,50%"}, {}},
    {"Mixed", 24, 16, {"--center", "320,50%"}, {"--center", "320,8"}},
    {"MixedTheOtherWay", 25, 17, {"--center", "-40%,3.5"}, {"--center", "-10,3.5"}},
    {"BeyondTheLayer", 24, 16, {"--center", "150%,-25%"}, {"--center", "36,-4"}},
    {"FractionsOfAPercent", 25, 17, {"--center", "0.5%,+99.5%"}, {"--center", "0.125,16.915"}},
    {"HalfResolution",
     25,
     17,
     {"--center", "10%,50%", "--resolution", "half"},
     {"--center", "2.5,8.5", "--resolution", "half"}},
    {"Keyframed",
     20,
     12,
     {"--center", "10%,50%@0", "--center", "90%,50%@4"},
     {"--center", "2,6@0", "--center", "18,6@4"},
     "0-4"},
    {"KeyframedPercentToPixels",
     25,
     17,
     {"--center", "0%,100%@1", "--center", "20,4@3", "--resolution", "half"},
     {"--center", "0,17@1", "--center", "20,4@3", "--resolution", "half"},
     "0-4"},
};

class PercentCenter : public testing::TestWithParam<PercentCase> {};

// Both runs go through the command, so this checks only that the two ways of writing a centre
// agree; the Options tests tie pixel centres to the module.
TEST_P(PercentCenter, RendersAsItsPixelTwin) {
  const PercentCase& row = GetParam();
  ScratchDir dir;
  WriteInput8(dir / "in.png", row.width, row.height);
  // The # is where the command puts the frame number: percent#.png becomes percent0.png to
  // percent4.png.
  const std::string output = row.frames ? "#.png" : ".png";
  for (const auto& [name, options] : {std::pair{"percent", row.percent}, {"pixels", row.pixels}}) {
    std::vector<std::string> args = {"render", dir / "in.png", dir / (name + output)};
    args.insert(args.end(), options.begin(), options.end());
    if (row.frames) args.insert(args.end(), {"--frames", row.frames});
    const cli_test::Result result = cli_test::Run(dir, args);
    ASSERT_EQ(result.status, 0) << name << ": " << result.err;
  }
  // The single empty string makes the loop below run once for a still picture, with percent.png
  // and pixels.png as its files.
  const std::vector<std::string> frames =
      row.frames ? std::vector<std::string>{"0", "1", "2", "3", "4"} : std::vector<std::string>{""};
  for (const std::string& frame : frames) {
    const std::string percent = cli_test::Slurp(dir / ("percent" + frame + ".png"));
    // Two empty reads would compare equal, so the first file must hold something before the
    // comparison counts.
    ASSERT_FALSE(percent.empty()) << frame;
    EXPECT_EQ(percent, cli_test::Slurp(dir / ("pixels" + frame + ".png"))) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PercentCenter, testing::ValuesIn(kPercents),
                         [](const auto& info) { return std::string(info.param.name); });

// A file without alpha is opaque, and a grey file sets red, green and blue
// alike: every form of the same grey, opaque picture renders the same.
TEST(FileChannels, GreyRgbAndAlphaFormsRenderAlike) {
  // Writes the same picture with 1, 2, 3 and 4 channels, renders each one, and holds all the
  // results against that of the four-channel file.
  ScratchDir dir;
  const int forms[] = {1, 2, 3, 4};
  for (const int channels : forms) {
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const auto grey = static_cast<std::uint8_t>(Code(x, y, 0));
        for (int c = 0; c < channels; ++c) {
          // Alpha is the second of two channels or the fourth of four. With one or three channels
          // the condition is never true and every sample is grey.
          const bool alpha = (channels == 2 && c == 1) || c == 3;
          samples.push_back(alpha ? 255 : grey);
        }
      }
    }
    const std::string name = "in" + std::to_string(channels) + ".png";
    cli_test::WriteFile(dir / name, kWidth, kHeight, samples, channels);
    const cli_test::Result result = cli_test::Run(
        dir, {"render", dir / name, dir / ("out" + std::to_string(channels) + ".png")});
    ASSERT_EQ(result.status, 0) << result.err;
  }
  // Read only after all four renders have run, since the reference is the last one written.
  const std::vector<float> expected = cli_test::ReadFile(dir / "out4.png").samples;
  for (const int channels : forms) {
    EXPECT_EQ(cli_test::ReadFile(dir / ("out" + std::to_string(channels) + ".png")).samples,
              expected)
        << channels << " channels";
  }
}

}  // namespace

namespace {

// The picture of the file layouts below: grey and alpha at (x, y) of the
// upright display window, both k / 255.
float Grey(int x, int y) { return static_cast<float>(Code(x, y, 0)) / 255.0f; }
// Like Grey, takes coordinates of the upright picture, whatever the layout of the file. Writers
// with a shifted or rotated layout map their positions back first.
float Alpha(int x, int y) { return static_cast<float>(Code(x, y, 3)) / 255.0f; }

using Samples = std::vector<float> (*)(int x, int y);

// A file of `header`, each pixel of its data window from `pixel`; the
// library converts the floats to the header's type.
void WriteLayout(const std::string& path, const OIIO::ImageSpec& header, Samples pixel) {
  // The assertions below leave only this function. A layout that could not be written lets the
  // test go on, and its render then has no proper input.
  std::vector<float> samples;
  // Walks the data window in the file's own coordinates, so pixel may be asked for negative
  // positions or for ones past the picture.
  for (int y = header.y; y < header.y + header.height; ++y) {
    for (int x = header.x; x < header.x + header.width; ++x) {
      // Must hold exactly as many floats as the header has channels. write_image reads width *
      // height * channels values from the bare pointer and cannot notice that some are absent.
      const std::vector<float> p = pixel(x, y);
      samples.insert(samples.end(), p.begin(), p.end());
    }
  }
  // The library picks the format from the extension of the path.
  std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
  ASSERT_TRUE(out) << path;
  ASSERT_TRUE(out->open(path, header)) << out->geterror();
  ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, samples.data())) << out->geterror();
  // Closing can still write data, so its result counts as much as that of the write.
  ASSERT_TRUE(out->close());
}

// The alpha argument is the index of the alpha channel, or -1 for none, and replaces what the
// library assumes from the channel count. If names are given, there must be one per channel. The
// display window starts out equal to the data window; callers that need another set it afterwards.
OIIO::ImageSpec Header(int width, int height, int channels, OIIO::TypeDesc type, int alpha,
                       std::vector<std::string> names = {}) {
  OIIO::ImageSpec header(width, height, channels, type);
  header.alpha_channel = alpha;
  if (!names.empty()) header.channelnames = names;
  return header;
}

// Grey times alpha in all three colours. At (14, 0) the codes are 154 and 237, so the colour is
// 0.604 * 0.929, about 0.561.
std::vector<float> PremultipliedRgba(int x, int y) {
  const float p = Grey(x, y) * Alpha(x, y);
  return {p, p, p, Alpha(x, y)};
}
// Within the picture, else transparent black.
std::vector<float> PremultipliedRgbaInside(int x, int y) {
  // Positions outside the picture get an opaque colour unlike any grey, so that one of them
  // reaching the layer would set the render apart from the plain file's.
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return {0.25f, 0.5f, 0.75f, 1.0f};
  return PremultipliedRgba(x, y);
}
std::vector<float> CroppedRgba(int x, int y) {
  // The same window as in the DataWindowInsideTheDisplayWindow row: 10 by 6 pixels from (5, 3).
  // The two have to be changed together.
  const bool inside = x >= 5 && x < 15 && y >= 3 && y < 9;
  return inside ? PremultipliedRgba(x, y) : std::vector<float>{0, 0, 0, 0};
}

// Straight values, the colour not multiplied by alpha; files written from it with alpha have to be
// marked as unassociated.
std::vector<float> GreyAlpha(int x, int y) { return {Grey(x, y), Alpha(x, y)}; }

// The plain form most rows compare with: the picture as premultiplied RGBA.
void WritePlainExr(const ScratchDir& dir) {
  WriteLayout(dir / "plain.exr", Header(kWidth, kHeight, 4, OIIO::TypeDesc::FLOAT, 3),
              PremultipliedRgba);
}

// Grey and straight alpha stored with an orientation, and the upright form.
void WriteOriented(const ScratchDir& dir, int orientation, int width, int height, Samples stored) {
  // Width and height are those of the stored picture, so the rotated rows pass them swapped. The
  // function stored maps a stored position to the upright one.
  OIIO::ImageSpec odd = Header(width, height, 2, OIIO::TypeDesc::UINT8, 1);
  odd.attribute("Orientation", orientation);
  // Marks the colour as not multiplied by alpha. The upright file gets the same mark, so the
  // orientation is the only difference between the two.
  odd.attribute("oiio:UnassociatedAlpha", 1);
  WriteLayout(dir / "odd.tif", odd, stored);
  OIIO::ImageSpec upright = Header(kWidth, kHeight, 2, OIIO::TypeDesc::UINT8, 1);
  upright.attribute("oiio:UnassociatedAlpha", 1);
  WriteLayout(dir / "plain.tif", upright, GreyAlpha);
}

// 8-bit codes of premultiplied grey: the product rounded down.
std::vector<float> Premultiplied8(int x, int y) {
  // An integer product, so the result is a whole code: 154 * 237 / 255 is 143.1 and becomes 143.
  // The grey and the RGBA file then hold identical 8-bit values, with no rounding left to the
  // library.
  const int p = Code(x, y, 0) * Code(x, y, 3) / 255;
  const float grey = static_cast<float>(p) / 255.0f;
  return {grey, Alpha(x, y)};
}

// Two files that hold the same layer in different layouts render alike.
struct LayoutCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
  // comes from dir and the constants.
  void (*write)(const ScratchDir& dir);  // writes odd.* and plain.*
  const char* odd;
  const char* plain;
  // Given to the plain file's run only, for what the odd file says in its header and the plain one
  // has to be told.
  std::vector<std::string> plainOptions;
  // The text that follows the quoted path on the error stream. Left empty, it requires that the
  // command prints nothing there.
  const char* note = "";           // in the odd file's render: a note that names it
  int displayX = 0, displayY = 0;  // the odd output's display window corner
};
void PrintTo(const LayoutCase& row, std::ostream* os) { *os << row.name; }

// Each row writes a pair: odd.* in the layout under test, and plain.* with the layer the reader
// should make of it. Both are rendered with the same settings, so a difference in the results
// comes from reading the odd layout.
const LayoutCase kLayouts[] = {
    {"PremultipliedGreyAlphaExr",
     [](const ScratchDir& dir) {
       // EXR goes by channel names: Y is the grey and A the alpha.
       WriteLayout(dir / "odd.exr",
                   Header(kWidth, kHeight, 2, OIIO::TypeDesc::FLOAT, 1, {"Y", "A"}),
                   [](int x, int y) {
                     return std::vector<float>{Grey(x, y) * Alpha(x, y), Alpha(x, y)};
                   });
       WritePlainExr(dir);
     },
     "odd.exr",
     "plain.exr",
     {}},
    {"AssociatedGreyAlphaTiff8",
     [](const ScratchDir& dir) {
       WriteLayout(dir / "odd.tif", Header(kWidth, kHeight, 2, OIIO::TypeDesc::UINT8, 1),
                   Premultiplied8);
       WriteLayout(dir / "plain.tif", Header(kWidth, kHeight, 4, OIIO::TypeDesc::UINT8, 3),
                   [](int x, int y) {
                     const std::vector<float> p = Premultiplied8(x, y);
                     // Spreads the one grey code over red, green and blue, which is what the
                     // reader must do with the two-channel file.
                     return std::vector<float>{p[0], p[0], p[0], p[1]};
                   });
     },
     "odd.tif",
     "plain.tif",
     {}},
    {"AssociatedGreyAlphaTiffFloat",
     [](const ScratchDir& dir) {
       WriteLayout(dir / "odd.tif", Header(kWidth, kHeight, 2, OIIO::TypeDesc::FLOAT, 1),
                   [](int x, int y) {
                     return std::vector<float>{Grey(x, y) * Alpha(x, y), Alpha(x, y)};
                   });
       WriteLayout(dir / "plain.tif", Header(kWidth, kHeight, 4, OIIO::TypeDesc::FLOAT, 3),
                   PremultipliedRgba);
     },
     "odd.tif",
     "plain.tif",
     {}},
    {"AlphaOnlyExr",
     [](const ScratchDir& dir) {
       WriteLayout(dir / "odd.exr", Header(kWidth, kHeight, 1, OIIO::TypeDesc::FLOAT, 0, {"A"}),
                   [](int x, int y) { return std::vector<float>{Alpha(x, y)}; });
       WriteLayout(dir / "plain.exr", Header(kWidth, kHeight, 4, OIIO::TypeDesc::FLOAT, 3),
                   [](int x, int y) {
                     // A file with alpha alone has no colour to offer, so its layer has to be
                     // black under that same alpha.
                     return std::vector<float>{0, 0, 0, Alpha(x, y)};
                   });
     },
     "odd.exr",
     "plain.exr",
     {}},
    // A second channel the file does not mark as alpha is no alpha.
    {"TwoChannelTiffWithoutAlpha",
     [](const ScratchDir& dir) {
       WriteLayout(dir / "odd.tif", Header(kWidth, kHeight, 2, OIIO::TypeDesc::UINT8, -1),
                   [](int x, int y) {
                     return std::vector<float>{Grey(x, y), Alpha(x, y)};
                   });
       // With no alpha channel in either file, both layers are opaque, and the odd file's second
       // channel must not leave a trace.
       WriteLayout(dir / "plain.tif", Header(kWidth, kHeight, 3, OIIO::TypeDesc::UINT8, -1),
                   [](int x, int y) {
                     return std::vector<float>{Grey(x, y), Grey(x, y), Grey(x, y)};
                   });
     },
     "odd.tif",
     "plain.tif",
     {}},
    {"DataWindowInsideTheDisplayWindow",
     [](const ScratchDir& dir) {
       OIIO::ImageSpec crop = Header(10, 6, 4, OIIO::TypeDesc::FLOAT, 3);
       // The 10 by 6 data window sits at (5, 3) inside a 24 by 16 display window. The rest of the
       // layer has to come out as transparent black, which the plain file spells out through
       // CroppedRgba.
       crop.x = 5, crop.y = 3, crop.full_width = kWidth, crop.full_height = kHeight;
       WriteLayout(dir / "odd.exr", crop, PremultipliedRgba);
       WriteLayout(dir / "plain.exr", Header(kWidth, kHeight, 4, OIIO::TypeDesc::FLOAT, 3),
                   CroppedRgba);
     },
     "odd.exr",
     "plain.exr",
     {}},
    {"DataWindowBeyondTheDisplayWindow",
     [](const ScratchDir& dir) {
       OIIO::ImageSpec overscan = Header(kWidth + 4, kHeight + 3, 4, OIIO::TypeDesc::FLOAT, 3);
       // From (-2, -1) with 28 by 19 pixels: two extra columns on either side, one row above and
       // two below.
       overscan.x = -2, overscan.y = -1, overscan.full_width = kWidth,
       overscan.full_height = kHeight;
       WriteLayout(dir / "odd.exr", overscan, PremultipliedRgbaInside);
       WritePlainExr(dir);
     },
     "odd.exr",
     "plain.exr",
     {},
     "has pixels outside its display window: the layer is the display window, so they are "
     "left out"},
    {"DisplayWindowAwayFromTheOrigin",
     [](const ScratchDir& dir) {
       OIIO::ImageSpec moved = Header(kWidth, kHeight, 4, OIIO::TypeDesc::FLOAT, 3);
       // Both windows move together, so the picture still fills its display window and only the
       // corner differs.
       moved.x = moved.full_x = 7, moved.y = moved.full_y = 2;
       // Takes the shift out again: the file's (7, 2) holds the picture's (0, 0).
       WriteLayout(dir / "odd.exr", moved,
                   [](int x, int y) { return PremultipliedRgba(x - 7, y - 2); });
       WritePlainExr(dir);
     },
     "odd.exr",
     "plain.exr",
     {},
     "",
     7,
     2},
    // Stored pixel (x, y) shows at (W - 1 - x, y), (H - 1 - y, x) and
    // (y, W - 1 - x), W and H the stored size.
    {"MirroredTiff",
     [](const ScratchDir& dir) {
       WriteOriented(dir, 2, kWidth, kHeight,
                     [](int x, int y) { return GreyAlpha(kWidth - 1 - x, y); });
     },
     "odd.tif",
     "plain.tif",
     {}},
    {"RotatedClockwiseTiff",
     [](const ScratchDir& dir) {
       // Stored 16 wide and 24 high. The first stored pixel shows at (23, 0), the top right corner
       // of the upright picture.
       WriteOriented(dir, 6, kHeight, kWidth,
                     [](int x, int y) { return GreyAlpha(kWidth - 1 - y, x); });
     },
     "odd.tif",
     "plain.tif",
     {}},
    {"RotatedCounterclockwiseTiff",
     [](const ScratchDir& dir) {
       // The opposite turn: the first stored pixel shows at (0, 15), the bottom left corner.
       WriteOriented(dir, 8, kHeight, kWidth,
                     [](int x, int y) { return GreyAlpha(y, kHeight - 1 - x); });
     },
     "odd.tif",
     "plain.tif",
     {}},
    {"PixelAspectOfTheFile",
     [](const ScratchDir& dir) {
       OIIO::ImageSpec wide = Header(kWidth, kHeight, 4, OIIO::TypeDesc::FLOAT, 3);
       // The command has to take the ratio from the header here; the plain run gets the same ratio
       // as an option.
       wide.attribute("PixelAspectRatio", 2.0f);
       WriteLayout(dir / "odd.exr", wide, PremultipliedRgba);
       WritePlainExr(dir);
     },
     "odd.exr",
     "plain.exr",
     {"--pixel-aspect", "2/1"}},
    {"MultiPartExr",
     [](const ScratchDir& dir) {
       OIIO::ImageSpec parts[] = {Header(kWidth, kHeight, 4, OIIO::TypeDesc::FLOAT, 3),
                                  Header(kWidth, kHeight, 4, OIIO::TypeDesc::FLOAT, 3)};
       // The name of the first part appears in the expected note, so the two strings have to
       // match.
       parts[0].attribute("oiio:subimagename", "beauty");
       parts[1].attribute("oiio:subimagename", "matte");
       std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(dir / "odd.exr");
       // Declares both parts at once and opens the first. An EXR file needs the headers of all its
       // parts before any pixels are written.
       ASSERT_TRUE(out->open(dir / "odd.exr", 2, parts)) << out->geterror();
       for (int part = 0; part < 2; ++part) {
         if (part > 0) {
           // Moves on to the second part. The first needs no such call, as the one above has
           // already opened it.
           ASSERT_TRUE(out->open(dir / "odd.exr", parts[part], OIIO::ImageOutput::AppendSubimage));
         }
         std::vector<float> samples;
         for (int y = 0; y < parts[part].height; ++y) {
           for (int x = 0; x < parts[part].width; ++x) {
             // The second part is opaque white, so reading it by mistake, or mixing it in, changes
             // the render.
             const std::vector<float> p =
                 part == 0 ? PremultipliedRgba(x, y) : std::vector<float>{1, 1, 1, 1};
             samples.insert(samples.end(), p.begin(), p.end());
           }
         }
         ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, samples.data())) << out->geterror();
       }
       ASSERT_TRUE(out->close());
       WritePlainExr(dir);
     },
     "odd.exr",
     "plain.exr",
     {},
     "holds more than one image (parts, pages or frames): the layer is the first, 'beauty'"},
};

class Layouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, RenderAsTheirPlainForm) {
  const LayoutCase& row = GetParam();
  ScratchDir dir;
  row.write(dir);
  // Both outputs are EXR whatever the input is, because the checks at the end need its windows and
  // its pixel aspect.
  std::vector<std::string> odd = {"render", dir / row.odd, dir / "odd-out.exr", "--ray-length",
                                  "30"};
  std::vector<std::string> plain = {"render", dir / row.plain, dir / "plain-out.exr",
                                    "--ray-length", "30"};
  plain.insert(plain.end(), row.plainOptions.begin(), row.plainOptions.end());
  const cli_test::Result oddResult = cli_test::Run(dir, odd);
  ASSERT_EQ(oddResult.status, 0) << oddResult.err;
  if (*row.note) {
    // The whole of the error stream is compared, so a second note or a change of wording fails
    // here too.
    EXPECT_EQ(oddResult.err, "solvane: note: '" + (dir / row.odd) + "' " + row.note + "\n");
  } else {
    EXPECT_EQ(oddResult.err, "");
  }
  const cli_test::Result plainResult = cli_test::Run(dir, plain);
  ASSERT_EQ(plainResult.status, 0) << plainResult.err;

  const FileImage got = cli_test::ReadFile(dir / "odd-out.exr");
  const FileImage expected = cli_test::ReadFile(dir / "plain-out.exr");
  EXPECT_EQ(got.samples, expected.samples);
  EXPECT_EQ(got.header.full_x, row.displayX);
  EXPECT_EQ(got.header.full_y, row.displayY);
  // Positions are taken from the display window's corner. For the moved file, 7 - 7 is compared
  // with the plain file's 0.
  EXPECT_EQ(got.header.x - got.header.full_x, expected.header.x);
  EXPECT_EQ(got.header.y - got.header.full_y, expected.header.y);
  EXPECT_EQ(got.header.full_width, expected.header.full_width);
  EXPECT_EQ(got.header.full_height, expected.header.full_height);
  // An attribute absent from both files counts as equal, since the call gives its default for
  // each.
  EXPECT_EQ(got.header.get_float_attribute("PixelAspectRatio"),
            expected.header.get_float_attribute("PixelAspectRatio"));
}

INSTANTIATE_TEST_SUITE_P(Files, Layouts, testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// What output files hold besides pixels: a fixed time stamp, so that a
// render gives the same bytes every time, and the format their name says.
struct MetadataCase {
  const char* name;
  const char* output;
  // Environment setting for both runs, handed to Run as it stands, trailing space included; empty
  // sets nothing.
  const char* env;
  const char* dateTime;  // empty: none checked
  const char* brand;     // bytes 8 to 11 of an ISO media file, or empty
};
void PrintTo(const MetadataCase& row, std::ostream* os) { *os << row.name; }

// Rows without a setting expect the time stamp of second zero. The values in the other rows count
// seconds from there in UTC: 86399 is one second short of a whole day, hence 23:59:59, and
// 1766620800 is exactly 20447 days, hence midnight.
const MetadataCase kMetadata[] = {
    {"TiffWithoutAClock", "out.tif", "", "1970:01:01 00:00:00", ""},
    {"ExrWithoutAClock", "out.exr", "", "1970:01:01 00:00:00", ""},
    {"ExrAtSourceDateEpoch", "out.exr", "SOURCE_DATE_EPOCH=1766620800 ", "2025:12:25 00:00:00", ""},
    {"TiffAtSourceDateEpoch", "out.tif", "SOURCE_DATE_EPOCH=86399 ", "1970:01:01 23:59:59", ""},
    {"AvifIsAv1", "out.avif", "", "", "avif"},
};

class OutputMetadata : public testing::TestWithParam<MetadataCase> {};

TEST_P(OutputMetadata, IsFixedAndNamedForWhatItIs) {
  const MetadataCase& row = GetParam();
  ScratchDir dir;
  WriteInput8(dir / "in.png");
  const std::string first = dir / row.output;
  // The second run writes under another name, so the comparison of bytes also fails if the
  // output's name finds its way into the file.
  const std::string second = dir / ("again-" + std::string(row.output));
  ASSERT_EQ(cli_test::Run(dir, {"render", dir / "in.png", first}, row.env).status, 0);
  ASSERT_EQ(cli_test::Run(dir, {"render", dir / "in.png", second}, row.env).status, 0);
  EXPECT_EQ(cli_test::Slurp(first), cli_test::Slurp(second));
  if (*row.dateTime) {
    EXPECT_EQ(cli_test::ReadFile(first).header.get_string_attribute("DateTime"), row.dateTime);
  }
  if (*row.brand) {
    // An ISO media file opens with a box of four bytes of length and four of type, and the main
    // brand comes right after them, at byte 8.
    EXPECT_EQ(cli_test::Slurp(first).substr(8, 4), row.brand);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, OutputMetadata, testing::ValuesIn(kMetadata),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace composite {

// Reads with the command's own reader, at 8 bits and full size, and moves the world out of the
// temporary result, so the caller owns the pixels.
sim::World Read8(const std::string& path) {
  return std::move(*cli::ReadLayer(path, sim::Depth::k8, 1).world);
}

// The sizes are compared first because std::equal takes as many bytes from b as a has. The depth
// is not compared: the callers pass 8-bit worlds on both sides.
bool SameWorld(const sim::World& a, const sim::World& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::equal(a.Bytes().begin(), a.Bytes().end(), b.Bytes().begin());
}

// Each mode's file holds that mode applied to the module's rays and the
// input layer.
TEST(Composite, EveryModeIsTheRaysOntoTheLayer) {
  ScratchDir dir;
  WriteInput8(dir / "in.png");
  // Shared by every run, so that the rays under each mode are the very ones in rays.png.
  const std::vector<std::string> settings = {"--ray-length", "60", "--center", "4,3"};
  // The assertion inside leaves only the lambda; after a failed run the test goes on to the
  // comparisons.
  auto run = [&](const std::string& output, std::vector<std::string> more) {
    std::vector<std::string> args = {"render", dir / "in.png", dir / output};
    args.insert(args.end(), settings.begin(), settings.end());
    args.insert(args.end(), more.begin(), more.end());
    const cli_test::Result result = cli_test::Run(dir, args);
    ASSERT_EQ(result.status, 0) << result.err;
  };
  run("rays.png", {});
  run("replace.png", {"--composite", "replace"});
  // Naming the replace mode has to give the same bytes as naming no mode at all.
  EXPECT_EQ(cli_test::Slurp(dir / "rays.png"), cli_test::Slurp(dir / "replace.png"));
  const sim::World layer = Read8(dir / "in.png");
  // Goes through the command's own table, so a mode added there is tested without a change here.
  // The name serves both as the option's value and as the file name.
  for (const cli::CompositeModeName& m : cli::kCompositeModes) {
    if (m.mode == cli::CompositeMode::kReplace) continue;
    const std::string output = std::string(m.name) + ".png";
    run(output, {"--composite", std::string(m.name)});
    // The expected picture is built from the rays as the 8-bit PNG returned them, which loses
    // nothing. They are read afresh for each mode because the function is handed ownership of the
    // world.
    const auto expected = cli::CompositeOntoSource(
        std::make_unique<sim::World>(Read8(dir / "rays.png")), layer, m.mode);
    EXPECT_TRUE(SameWorld(Read8(dir / output), *expected)) << m.name;
  }
}

// A format without alpha holds the picture over the background, and says so.
TEST(Composite, OutputsWithoutAlphaShowThePictureOverTheBackground) {
  ScratchDir dir;
  WriteInput8(dir / "in.png");
  const struct {
    std::vector<std::string> args;
    // The colour the option should lead to: black when none is given, and #ff8000 as 255, 128, 0.
    cli::Backdrop backdrop;
  } cases[] = {{{}, {0, 0, 0}}, {{"--background", "#ff8000"}, {255, 128, 0}}};
  ASSERT_EQ(cli_test::Run(dir, {"render", dir / "in.png", dir / "rays.png"}).status, 0);
  // Rendered to PNG first, which keeps the alpha that flattening needs.
  const sim::World rays = Read8(dir / "rays.png");
  for (const auto& row : cases) {
    std::vector<std::string> args = {"render", dir / "in.png", dir / "flat.ppm"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const cli_test::Result result = cli_test::Run(dir, args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("holds no alpha"), std::string::npos) << result.err;
    sim::World expected(rays.width(), rays.height(), sim::Depth::k8);
    // Flattens a row at a time, from a pointer to the row's first pixel and the row's width, into
    // the matching row of expected.
    for (A_long y = 0; y < rays.height(); ++y) {
      cli::FlattenRow(&rays.At<PF_Pixel>(0, y), rays.width(), row.backdrop,
                      &expected.At<PF_Pixel>(0, y));
    }
    EXPECT_TRUE(SameWorld(Read8(dir / "flat.ppm"), expected)) << result.err;
  }
}

TEST(Composite, RefusesUnknownModesAndColours) {
  ScratchDir dir;
  WriteInput8(dir / "in.png");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--composite", "multiply"},
       "--composite: unknown value 'multiply' (replace, over, add or screen)"},
      {{"--background", "#12345"}, "--background: '#12345' is not a colour R,G,B or #RRGGBB"},
      {{"--background", "0,0,256"}, "--background: 256 is outside the channels' range 0 to 255"},
  };
  for (const auto& row : cases) {
    std::vector<std::string> args = {"render", dir / "in.png", dir / "out.png"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const cli_test::Result result = cli_test::Run(dir, args);
    // A refused option ends with status 2. The message is searched for within the output, so text
    // around it does not matter.
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
  }
}

}  // namespace composite

namespace threshold {

using composite::Read8;
using composite::SameWorld;

// Puts the centre on the middle of the bright disc in Code, at (8, 6), and runs the command. It
// returns the result unchecked, so each caller has to look at the status.
cli_test::Result Render(const ScratchDir& dir, const std::string& output,
                        std::vector<std::string> more) {
  std::vector<std::string> args = {"render", dir / "in.png", dir / output, "--center", "8,6"};
  args.insert(args.end(), more.begin(), more.end());
  return cli_test::Run(dir, args);
}

// --threshold 0, given or keyframed, writes the bytes of a render without it,
// at every depth and in every mode.
struct ZeroCase {
  const char* name;
  const char* output;  // a pattern renders frames 0 to 2
  // zero has to repeat every option of plain and add only the threshold, or the bytes differ for
  // another reason.
  std::vector<std::string> plain, zero;
};
void PrintTo(const ZeroCase& row, std::ostream* os) { *os << row.name; }

const ZeroCase kZeros[] = {
    {"EightBit", "out.png", {}, {"--threshold", "0"}},
    {"SixteenBitScreened",
     "out.png",
     {"--depth", "16", "--composite", "screen"},
     {"--depth", "16", "--composite", "screen", "--threshold", "0"}},
    {"FloatOver",
     "out.exr",
     {"--depth", "32", "--composite", "over"},
     {"--depth", "32", "--composite", "over", "--threshold", "0"}},
    {"ClassicAdd",
     "out.tif",
     {"--classic", "--composite", "add"},
     {"--classic", "--composite", "add", "--threshold", "0"}},
    {"Keyframed",
     "out.#.png",
     {"--frames", "0-2"},
     {"--frames", "0-2", "--threshold", "0@0", "--threshold", "0@2"}},
};

class ThresholdZero : public testing::TestWithParam<ZeroCase> {};

TEST_P(ThresholdZero, ChangesNoByteOfTheOutput) {
  const ZeroCase& row = GetParam();
  ScratchDir dir;
  WriteInput8(dir / "in.png");
  // The prefix goes in front of the whole pattern, so out.#.png becomes plain-out.#.png and the
  // frame number keeps its place.
  ASSERT_EQ(Render(dir, std::string("plain-") + row.output, row.plain).status, 0);
  ASSERT_EQ(Render(dir, std::string("zero-") + row.output, row.zero).status, 0);
  const cli::FramePattern names = cli::FramePattern::Parse(row.output);
  // A pattern stands for the three frames 0 to 2 that its row asks for; a fixed name is compared
  // once.
  for (int frame = 0; frame < (names.HasFrame() ? 3 : 1); ++frame) {
    const std::string name = names.PathOf(frame);
    const std::string plain = cli_test::Slurp(dir / ("plain-" + name));
    // Keeps two empty reads from passing as equal files.
    EXPECT_FALSE(plain.empty()) << name;
    EXPECT_EQ(plain, cli_test::Slurp(dir / ("zero-" + name))) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThresholdZero, testing::ValuesIn(kZeros),
                         [](const auto& info) { return std::string(info.param.name); });

// The rays of the thresholded layer, composited onto the original one.
TEST(Threshold, TheRaysGoOntoTheOriginalLayer) {
  ScratchDir dir;
  WriteInput8(dir / "in.png");
  ASSERT_EQ(Render(dir, "rays.png", {"--threshold", "0.5"}).status, 0);
  ASSERT_EQ(Render(dir, "all.png", {}).status, 0);
  // Makes sure that 0.5 changes the rays of this picture; if it did not, the comparisons below
  // could not tell a working threshold from an ignored one.
  EXPECT_FALSE(SameWorld(Read8(dir / "rays.png"), Read8(dir / "all.png")));
  const sim::World layer = Read8(dir / "in.png");
  for (const cli::CompositeMode mode :
       {cli::CompositeMode::kOver, cli::CompositeMode::kAdd, cli::CompositeMode::kScreen}) {
    const std::string output = std::string(cli::NameOf(mode)) + ".png";
    ASSERT_EQ(
        Render(dir, output, {"--threshold", "0.5", "--composite", std::string(cli::NameOf(mode))})
            .status,
        0);
    // The layer is the input as read, without the threshold, so a command that composited onto the
    // darkened copy would differ here.
    const auto expected = cli::CompositeOntoSource(
        std::make_unique<sim::World>(Read8(dir / "rays.png")), layer, mode);
    EXPECT_TRUE(SameWorld(Read8(dir / output), *expected)) << cli::NameOf(mode);
  }
}

// Between keyframes the threshold runs linearly: frame 1 of 0.25@0 and
// 0.75@2 is 0.5.
TEST(Threshold, KeyframesAreInterpolated) {
  ScratchDir dir;
  WriteInput8(dir / "in.png");
  ASSERT_EQ(Render(dir, "keyed.#.png",
                   {"--frames", "0-2", "--threshold", "0.25@0", "--threshold", "0.75@2"})
                .status,
            0);
  // Renders frame 1 alone with a constant, so that the file matches keyed.1.png in frame number as
  // well as in threshold.
  ASSERT_EQ(Render(dir, "half.#.png", {"--frames", "1", "--threshold", "0.5"}).status, 0);
  EXPECT_EQ(cli_test::Slurp(dir / "keyed.1.png"), cli_test::Slurp(dir / "half.1.png"));
  // Frames 0 and 2 have to differ from frame 1; otherwise a threshold that stood still at 0.5
  // would pass as well.
  EXPECT_NE(cli_test::Slurp(dir / "keyed.0.png"), cli_test::Slurp(dir / "keyed.1.png"));
  EXPECT_NE(cli_test::Slurp(dir / "keyed.2.png"), cli_test::Slurp(dir / "keyed.1.png"));
}

}  // namespace threshold

namespace half_float {

// Builds the arguments and runs nothing, unlike the function of the same name in the threshold
// namespace.
std::vector<std::string> Render(const ScratchDir& dir, const std::string& input,
                                const std::string& output, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"render", dir / input, dir / output};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(HalfFloat, DepthHalfStoresTheFloatRenderRoundedToHalf) {
  ScratchDir dir;
  WriteInput8(dir / "in.png");
  // The 32-bit render is the reference: the half file must hold these values, each rounded once.
  ASSERT_EQ(cli_test::Run(dir, Render(dir, "in.png", "float.exr", {"--depth", "32"})).status, 0);
  const cli_test::Result half =
      cli_test::Run(dir, Render(dir, "in.png", "half.exr", {"--depth", "half"}));
  ASSERT_EQ(half.status, 0) << half.err;
  const FileImage floats = cli_test::ReadFile(dir / "float.exr");
  const FileImage halves = cli_test::ReadFile(dir / "half.exr");
  EXPECT_EQ(floats.header.format, OIIO::TypeDesc::FLOAT);
  EXPECT_EQ(halves.header.format, OIIO::TypeDesc::HALF);
  ASSERT_EQ(halves.samples.size(), floats.samples.size());
  for (std::size_t i = 0; i < floats.samples.size(); ++i) {
    // The samples read from the half file come back as floats, which hold every half exactly, so
    // only the rounding of Imath itself is compared.
    ASSERT_EQ(halves.samples[i], static_cast<float>(Imath::half(floats.samples[i]))) << i;
  }
}

// A file stored as halves: a float render written with OpenImageIO as HALF.
void WriteHalfExr(const std::string& path) {
  std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
  ASSERT_TRUE(out);
  OIIO::ImageSpec header(kWidth, kHeight, 4, OIIO::TypeDesc::HALF);
  header.alpha_channel = 3;
  std::vector<float> samples(static_cast<std::size_t>(kWidth) * kHeight * 4);
  // Both 1 and 0.25 are exact in half precision. A step of 3 against four channels shifts the
  // pattern from pixel to pixel, so alpha takes both values too.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 3 == 0) ? 1.0f : 0.25f;
  ASSERT_TRUE(out->open(path, header));
  ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, samples.data()));
  ASSERT_TRUE(out->close());
}

TEST(HalfFloat, AHalfInputGivesHalvesUnlessAnotherDepthIsAsked) {
  ScratchDir dir;
  WriteHalfExr(dir / "in.exr");
  const struct {
    const char* output;
    std::vector<std::string> args;
    // The sample type the output's header has to name. PNG has no half floats, so the same input
    // is expected there as 16-bit integers.
    OIIO::TypeDesc stored;
  } cases[] = {{"kept.exr", {}, OIIO::TypeDesc::HALF},
               {"float.exr", {"--depth", "32"}, OIIO::TypeDesc::FLOAT},
               {"deep.png", {}, OIIO::TypeDesc::UINT16}};
  for (const auto& row : cases) {
    const cli_test::Result result = cli_test::Run(dir, Render(dir, "in.exr", row.output, row.args));
    ASSERT_EQ(result.status, 0) << row.output << ": " << result.err;
    EXPECT_EQ(cli_test::ReadFile(dir / row.output).header.format, row.stored) << row.output;
  }
}

TEST(HalfFloat, OnlyExrStoresHalves) {
  ScratchDir dir;
  WriteInput8(dir / "in.png");
  const cli_test::Result result =
      cli_test::Run(dir, Render(dir, "in.png", "out.png", {"--depth", "half"}));
  // The request is refused as a wrong option, and the whole message is compared, path and line end
  // included.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "solvane: --depth half: only EXR files store half floats, not '" +
                            dir / "out.png" + "'\n");
}

}  // namespace half_float
