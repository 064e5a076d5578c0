/*
 * Copies pixels between the images a host lends and the worlds the module renders, turning the
 * rows over and converting depth and alpha on the way. WorldOf and WriteWorld each read the
 * image's layout into a Pixels, then let WithSampleType turn the depth string into a pair of
 * types, the host's sample and the module's pixel, for which ReadRows or WriteRows is
 * instantiated. Rectangles are half open, x2 and y2 being one past the last pixel. Components or
 * depths that are not handled throw std::runtime_error before a pixel is touched.
 */
#include "ofx_images.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "half_float.h"
#include "rows.h"
#include "sample_conversion.h"

namespace cli::openfx {
namespace {

// How an image lies in memory.
struct Pixels {
  // Address of the pixel at (bounds.x1, bounds.y1), the lowest row; SampleAt counts from there.
  char* data;
  OfxRectI bounds;
  std::ptrdiff_t rowBytes;
  int components;  // 4 RGBA, 3 RGB
  bool premultiplied;
};

Pixels PixelsOf(const HostImage& image) {
  const Properties p = image.Props();
  const std::string components = p.String(kOfxImageEffectPropComponents);
  if (components != kOfxImageComponentRGBA && components != kOfxImageComponentRGB) {
    throw std::runtime_error("images of " + components + " are none the plug-in renders");
  }
  const std::array<int, 4> b = p.Ints<4>(kOfxImagePropBounds);
  return {static_cast<char*>(p.Pointer(kOfxImagePropData)),
          {b[0], b[1], b[2], b[3]},
          p.Int(kOfxImagePropRowBytes),
          components == kOfxImageComponentRGBA ? 4 : 3,
          p.String(kOfxImageEffectPropPreMultiplication) == kOfxImagePreMultiplied};
}

// A half sample as the host stores it.
struct Half {
  // Wrapped in a struct to be a type apart from the 16-bit integer sample, which has the same size
  // but is loaded as it stands.
  std::uint16_t bits;
};

// How a host's sample is read and stored: as itself, or a half as a float.
template <typename Sample>
struct Samples {
  using Value = Sample;
  static Value Load(Sample sample) { return sample; }
  static Sample Save(Value value) { return value; }
};
template <>
struct Samples<Half> {
  using Value = float;
  static float Load(Half sample) { return HalfToFloat(sample.bits); }
  static Half Save(float value) { return {FloatToHalf(value)}; }
};

// A sample value's largest where it is an integer, else 1.
template <typename Value>
constexpr double kValueMax = std::is_integral_v<Value>
                                 ? static_cast<double>(std::numeric_limits<Value>::max())
                                 : 1.0;

// Straight colour of a premultiplied value: c / a in the value's scale,
// nearest, at most the largest value; black where alpha is 0.
template <typename Value>
Value Unpremultiplied(Value colour, Value alpha) {
  // Written as a negated test so that a NaN alpha gives black too, as do zero and negative float
  // alphas.
  if (!(alpha > Value{0})) return Value{0};
  if constexpr (std::is_integral_v<Value>) {
    // In 8 bits, colour 64 under alpha 128 gives 0.5 x 255 + 0.5 = 128; colour 100 under alpha 50
    // would give 510 and is held at 255.
    const double straight = static_cast<double>(colour) / static_cast<double>(alpha);
    return static_cast<Value>(
        std::min(kValueMax<Value>, std::floor(straight * kValueMax<Value> + 0.5)));
  } else {
    // In float, as the command divides a premultiplied file's colour.
    return colour / alpha;
  }
}

template <typename Value>
Value Premultiplied(Value colour, Value alpha) {
  // The product is taken in double because two 16-bit samples can reach 65535 x 65535, beyond a
  // 32-bit int. In 8 bits, 128 x 128 / 255 is 64.25, stored as 64.
  const double product = static_cast<double>(colour) * static_cast<double>(alpha);
  if constexpr (std::is_integral_v<Value>) {
    return static_cast<Value>(std::floor(product / kValueMax<Value> + 0.5));
  } else {
    return static_cast<Value>(product);
  }
}

template <typename Sample>
Sample* SampleAt(const Pixels& pixels, int x, int y) {
  const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) - pixels.bounds.y1;
  // With bounds.x1 at 10, x = 12 in 16-bit RGBA lies 2 x 4 x 2 = 16 bytes into its row. Callers
  // keep x and y within the bounds.
  const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(x) - pixels.bounds.x1;
  return reinterpret_cast<Sample*>(pixels.data + row * pixels.rowBytes +
                                   column * pixels.components * std::ptrdiff_t{sizeof(Sample)});
}

template <typename Sample, typename Pixel>
void ReadRows(const Pixels& pixels, const OfxRectI& rod, sim::World& world) {
  using Channel = decltype(Pixel::alpha);
  using Value = typename Samples<Sample>::Value;
  const int left = std::max(rod.x1, pixels.bounds.x1), right = std::min(rod.x2, pixels.bounds.x2);
  for (int y = std::max(rod.y1, pixels.bounds.y1); y < std::min(rod.y2, pixels.bounds.y2); ++y) {
    // Turns the rows over: with a region from 0 to 100, y = 99 goes to world row 0 and y = 0 to
    // row 99.
    Pixel* row = sim::RowOf<Pixel>(*world.get(), rod.y2 - 1 - y);
    for (int x = left; x < right; ++x) {
      const Sample* s = SampleAt<Sample>(pixels, x, y);
      Value rgb[3] = {Samples<Sample>::Load(s[0]), Samples<Sample>::Load(s[1]),
                      Samples<Sample>::Load(s[2])};
      // RGB counts as opaque: full alpha is 255, 65535 or 1.0, and dividing by it below leaves the
      // colour as it was.
      const Value alpha = pixels.components == 4 ? Samples<Sample>::Load(s[3])
                                                 : static_cast<Value>(kValueMax<Value>);
      for (Value& c : rgb) c = pixels.premultiplied ? Unpremultiplied(c, alpha) : c;
      row[x - rod.x1] = {FileToWorld<Channel>(alpha), FileToWorld<Channel>(rgb[0]),
                         FileToWorld<Channel>(rgb[1]), FileToWorld<Channel>(rgb[2])};
    }
  }
}

template <typename Sample, typename Pixel>
void WriteRows(const sim::World& world, const OfxRectI& layer, const Pixels& pixels,
               const OfxRectI& window) {
  using Value = typename Samples<Sample>::Value;
  const int left = std::max(window.x1, pixels.bounds.x1);
  const int right = std::min(window.x2, pixels.bounds.x2);
  for (int y = std::max(window.y1, pixels.bounds.y1); y < std::min(window.y2, pixels.bounds.y2);
       ++y) {
    const bool inRows = y >= layer.y1 && y < layer.y2;
    // A null row marks a line above or below the layer, so RowOf is not asked for a row the world
    // does not have.
    const Pixel* row = inRows ? sim::RowOf<const Pixel>(*world.get(), layer.y2 - 1 - y) : nullptr;
    for (int x = left; x < right; ++x) {
      const Pixel pixel = row && x >= layer.x1 && x < layer.x2 ? row[x - layer.x1] : Pixel{};
      const Value alpha = WorldToFile<Value>(pixel.alpha);
      Value rgb[3] = {WorldToFile<Value>(pixel.red), WorldToFile<Value>(pixel.green),
                      WorldToFile<Value>(pixel.blue)};
      // Premultiplied after the conversion, so the rounding is done in the host's scale, with the
      // same alpha that goes into s[3].
      for (Value& c : rgb) c = pixels.premultiplied ? Premultiplied(c, alpha) : c;
      Sample* s = SampleAt<Sample>(pixels, x, y);
      for (int c = 0; c < 3; ++c) s[c] = Samples<Sample>::Save(rgb[c]);
      if (pixels.components == 4) s[3] = Samples<Sample>::Save(alpha);
    }
  }
}

// Runs f(std::type_identity<Sample>{}, std::type_identity<Pixel>{}) for the
// image's depth.
template <typename F>
void WithSampleType(const HostImage& image, F&& f) {
  const std::string depth = image.Props().String(kOfxImageEffectPropPixelDepth);
  if (depth == kOfxBitDepthByte)
    return f(std::type_identity<std::uint8_t>{}, std::type_identity<PF_Pixel>{});
  if (depth == kOfxBitDepthShort)
    return f(std::type_identity<std::uint16_t>{}, std::type_identity<PF_Pixel16>{});
  if (depth == kOfxBitDepthHalf)
    return f(std::type_identity<Half>{}, std::type_identity<PF_PixelFloat>{});
  if (depth == kOfxBitDepthFloat)
    return f(std::type_identity<float>{}, std::type_identity<PF_PixelFloat>{});
  throw std::runtime_error("images of depth " + depth + " are none the plug-in renders");
}

}  // namespace

HostImage::HostImage(OfxImageClipHandle clip, OfxTime time) {
  if (TheSuites().imageEffect->clipGetImage(clip, time, nullptr, &image_) != kOfxStatOK ||
      !image_) {
    throw std::runtime_error("the host has no image at time " + std::to_string(time));
  }
}

// Runs only when the constructor did not throw, so image_ is a real handle here.
HostImage::~HostImage() { TheSuites().imageEffect->clipReleaseImage(image_); }

OfxRectI HostImage::RegionOfDefinition() const {
  const std::array<int, 4> r = Props().Ints<4>(kOfxImagePropRegionOfDefinition);
  return {r[0], r[1], r[2], r[3]};
}

double HostImage::PixelAspect() const {
  return Props().Double(kOfxImagePropPixelAspectRatio, 0, 1.0);
}

std::unique_ptr<sim::World> WorldOf(const HostImage& image) {
  const OfxRectI rod = image.RegionOfDefinition();
  const Pixels pixels = PixelsOf(image);
  std::unique_ptr<sim::World> world;
  // The world can be made only once the depth is known; an unknown depth throws, so the pointer
  // returned is never null.
  WithSampleType(image, [&](auto sample, auto pixel) {
    using Pixel = typename decltype(pixel)::type;
    world = std::make_unique<sim::World>(rod.x2 - rod.x1, rod.y2 - rod.y1, sim::kDepthOf<Pixel>);
    ReadRows<typename decltype(sample)::type, Pixel>(pixels, rod, *world);
  });
  return world;
}

void WriteWorld(const sim::World& rendered, const OfxRectI& layer, const HostImage& output,
                const OfxRectI& window) {
  const Pixels pixels = PixelsOf(output);
  WithSampleType(output, [&](auto sample, auto pixel) {
    using Pixel = typename decltype(pixel)::type;
    // A half output takes a world made from float, and the reverse, since both use PF_PixelFloat;
    // 8-bit against 16-bit throws here, before WriteRows would read the rows as the wrong pixel
    // type.
    if (rendered.depth() != sim::kDepthOf<Pixel>) {
      throw std::runtime_error("the output's depth is not the source's");
    }
    WriteRows<typename decltype(sample)::type, Pixel>(rendered, layer, pixels, window);
  });
}

}  // namespace cli::openfx
