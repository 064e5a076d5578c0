#include "ofx_images.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "rows.h"
#include "sample_conversion.h"

namespace cli::openfx {
namespace {

// How an image lies in memory.
struct Pixels {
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

// A host sample type: its largest value where it is an integer.
template <typename Sample>
constexpr double kSampleMax = std::is_integral_v<Sample>
                                  ? static_cast<double>(std::numeric_limits<Sample>::max())
                                  : 1.0;

// Straight colour of a premultiplied sample: c / a in the sample's scale,
// nearest, at most the largest value; black where alpha is 0.
template <typename Sample>
Sample Unpremultiplied(Sample colour, Sample alpha) {
  if (!(alpha > Sample{0})) return Sample{0};
  const double straight = static_cast<double>(colour) / static_cast<double>(alpha);
  if constexpr (std::is_integral_v<Sample>) {
    return static_cast<Sample>(
        std::min(kSampleMax<Sample>, std::floor(straight * kSampleMax<Sample> + 0.5)));
  } else {
    return static_cast<Sample>(straight);
  }
}

template <typename Sample>
Sample Premultiplied(Sample colour, Sample alpha) {
  const double product = static_cast<double>(colour) * static_cast<double>(alpha);
  if constexpr (std::is_integral_v<Sample>) {
    return static_cast<Sample>(std::floor(product / kSampleMax<Sample> + 0.5));
  } else {
    return static_cast<Sample>(product);
  }
}

// Half samples cross as float.
template <typename Sample>
using Wide = std::conditional_t<std::is_same_v<Sample, _Float16>, float, Sample>;

template <typename Sample>
const Sample* SampleAt(const Pixels& pixels, int x, int y) {
  const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) - pixels.bounds.y1;
  const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(x) - pixels.bounds.x1;
  return reinterpret_cast<const Sample*>(pixels.data + row * pixels.rowBytes +
                                         column * pixels.components *
                                             std::ptrdiff_t{sizeof(Sample)});
}

template <typename Sample, typename Pixel>
void ReadRows(const Pixels& pixels, const OfxRectI& rod, sim::World& world) {
  using Channel = decltype(Pixel::alpha);
  const int left = std::max(rod.x1, pixels.bounds.x1), right = std::min(rod.x2, pixels.bounds.x2);
  for (int y = std::max(rod.y1, pixels.bounds.y1); y < std::min(rod.y2, pixels.bounds.y2); ++y) {
    Pixel* row = sim::RowOf<Pixel>(*world.get(), rod.y2 - 1 - y);
    for (int x = left; x < right; ++x) {
      const Sample* s = SampleAt<Sample>(pixels, x, y);
      Sample red = s[0], green = s[1], blue = s[2];
      const Sample alpha = pixels.components == 4 ? s[3] : static_cast<Sample>(kSampleMax<Sample>);
      if (pixels.premultiplied) {
        red = Unpremultiplied(red, alpha);
        green = Unpremultiplied(green, alpha);
        blue = Unpremultiplied(blue, alpha);
      }
      const auto world_of = [](Sample v) {
        return FileToWorld<Channel>(static_cast<Wide<Sample>>(v));
      };
      row[x - rod.x1] = {world_of(alpha), world_of(red), world_of(green), world_of(blue)};
    }
  }
}

template <typename Sample, typename Pixel>
void WriteRows(const sim::World& world, const OfxRectI& layer, const Pixels& pixels,
               const OfxRectI& window) {
  const int left = std::max(window.x1, pixels.bounds.x1);
  const int right = std::min(window.x2, pixels.bounds.x2);
  for (int y = std::max(window.y1, pixels.bounds.y1); y < std::min(window.y2, pixels.bounds.y2);
       ++y) {
    const bool inRows = y >= layer.y1 && y < layer.y2;
    const Pixel* row = inRows ? sim::RowOf<const Pixel>(*world.get(), layer.y2 - 1 - y) : nullptr;
    for (int x = left; x < right; ++x) {
      auto* s = const_cast<Sample*>(SampleAt<Sample>(pixels, x, y));
      const Pixel pixel = row && x >= layer.x1 && x < layer.x2 ? row[x - layer.x1] : Pixel{};
      const auto file_of = [](auto v) { return static_cast<Sample>(WorldToFile<Wide<Sample>>(v)); };
      Sample red = file_of(pixel.red), green = file_of(pixel.green), blue = file_of(pixel.blue);
      const Sample alpha = file_of(pixel.alpha);
      if (pixels.premultiplied) {
        red = Premultiplied(red, alpha);
        green = Premultiplied(green, alpha);
        blue = Premultiplied(blue, alpha);
      }
      s[0] = red;
      s[1] = green;
      s[2] = blue;
      if (pixels.components == 4) s[3] = alpha;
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
    return f(std::type_identity<_Float16>{}, std::type_identity<PF_PixelFloat>{});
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
    if (rendered.depth() != sim::kDepthOf<Pixel>) {
      throw std::runtime_error("the output's depth is not the source's");
    }
    WriteRows<typename decltype(sample)::type, Pixel>(rendered, layer, pixels, window);
  });
}

}  // namespace cli::openfx
