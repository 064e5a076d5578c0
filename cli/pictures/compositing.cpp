/*
 * Blends the source picture under rendered rays and flattens pictures onto an opaque colour.
 * CompositeOntoSource enlarges the rays' world to cover both pictures, then blends the source into
 * it pixel by pixel: Read turns a pixel into doubles, Blend applies the mode and Write returns it
 * to the world's depth. FlattenRow sends single rows through the same steps with a constant colour
 * behind. Mode and pixel type are template parameters, chosen once per picture and not per pixel.
 */
#include "compositing.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "rects.h"
#include "rows.h"
#include "sample_conversion.h"
#include "world_placement.h"

namespace cli {
namespace {

// The type of `red` stands for all four channels of the pixel.
template <typename Pixel>
using Channel = decltype(Pixel::red);

// A pixel as numbers: 0..1 nominally, straight alpha.
struct Numbers {
  double alpha, red, green, blue;
};

template <typename Pixel>
Numbers Read(const Pixel& p) {
  // Held as a double so that the divisions are not done in integers: an 8-bit 128 becomes about
  // 0.502 and not 0.
  constexpr double kOpaque = OpaqueAlpha<Channel<Pixel>>();
  return {p.alpha / kOpaque, p.red / kOpaque, p.green / kOpaque, p.blue / kOpaque};
}

// Rounded once and clamped at 8 and 16 bits; float takes the nearest float,
// infinities beyond its range, as IEEE arithmetic would have given them.
template <typename Pixel>
Channel<Pixel> Store(double value) {
  if constexpr (std::is_same_v<Channel<Pixel>, float>) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    // Converting a double outside float's range is undefined in C++, so those values are handled
    // below. NaN fails every comparison and is let through here by name.
    if (std::isnan(value) || std::fabs(value) <= kLargest) return static_cast<float>(value);
    return value > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
  } else {
    return Quantize<Channel<Pixel>>(value, OpaqueAlpha<Channel<Pixel>>());
  }
}

template <typename Pixel>
Pixel Write(const Numbers& n) {
  Pixel p;
  p.alpha = Store<Pixel>(n.alpha);
  p.red = Store<Pixel>(n.red);
  p.green = Store<Pixel>(n.green);
  p.blue = Store<Pixel>(n.blue);
  return p;
}

// The premultiplied colour of a mode from the rays' and the source's.
template <CompositeMode kMode>
double Premultiplied(double rays, double raysAlpha, double source) {
  if constexpr (kMode == CompositeMode::kOver) return rays + source * (1.0 - raysAlpha);
  if constexpr (kMode == CompositeMode::kAdd) return source + rays;
  if constexpr (kMode == CompositeMode::kScreen) return source + rays - source * rays;
}

// `r` lies above `s`. Colours are premultiplied, combined and divided by the union alpha. For a
// ray colour of 1.0 at alpha 0.5 above an opaque 0.2, alpha is 0.5 + 1 * 0.5 = 1, and the colour
// is 0.5 + 0.2 * 0.5 = 0.6 for over, and 0.2 + 0.5 = 0.7 for add.
template <CompositeMode kMode>
Numbers Blend(const Numbers& r, const Numbers& s) {
  const double alpha = r.alpha + s.alpha * (1.0 - r.alpha);
  // Must come before the division by alpha in `colour`. Returning `s` also keeps whatever colour
  // the source holds under zero alpha.
  if (alpha == 0.0) return s;
  const auto colour = [&](double rays, double source) {
    return Premultiplied<kMode>(rays * r.alpha, r.alpha, source * s.alpha) / alpha;
  };
  return {alpha, colour(r.red, s.red), colour(r.green, s.green), colour(r.blue, s.blue)};
}

// The source's pixels composited into `result` where both lie.
template <CompositeMode kMode, typename Pixel>
void CompositeInPlace(sim::World& result, const sim::World& source) {
  const PF_LRect area = AreaOf(result);
  const PF_LRect common = sim::Intersection(area, AreaOf(source));
  // Result pixels outside the common area are left as they are, which is what blending with a
  // fully transparent source would give for visible rays.
  if (sim::IsEmpty(common)) return;
  for (A_long y = common.top; y < common.bottom; ++y) {
    Pixel* out = sim::RowOf<Pixel>(*result.get(), y - area.top) + (common.left - area.left);
    const Pixel* in = sim::RowOf<const Pixel>(*source.get(), y) + common.left;
    for (A_long x = 0; x < common.right - common.left; ++x) {
      // Each pixel is read completely before it is overwritten, so the result can serve as input
      // and output at once.
      out[x] = Write<Pixel>(Blend<kMode>(Read(out[x]), Read(in[x])));
    }
  }
}

template <CompositeMode kMode>
void CompositeInPlace(sim::World& result, const sim::World& source) {
  // The pixel type is taken from the result's depth and used for both worlds, so the two must
  // share one depth.
  sim::WithPixelType(result.depth(), [&](auto pixel) {
    CompositeInPlace<kMode, typename decltype(pixel)::type>(result, source);
  });
}

// The smallest rectangle around both areas, including any gap between them.
PF_LRect Union(const PF_LRect& a, const PF_LRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

}  // namespace

// The match is exact and case-sensitive; an unknown name gives nullopt and leaves the error to the
// caller.
std::optional<CompositeMode> CompositeModeNamed(std::string_view name) {
  for (const CompositeModeName& m : kCompositeModes) {
    if (m.name == name) return m.mode;
  }
  return std::nullopt;
}

// Gives an empty view for a mode that has no row in kCompositeModes.
std::string_view NameOf(CompositeMode mode) {
  for (const CompositeModeName& m : kCompositeModes) {
    if (m.mode == mode) return m.name;
  }
  return {};
}

std::string CompositeModeList() {
  std::string list;
  constexpr std::size_t kCount = std::size(kCompositeModes);
  for (std::size_t i = 0; i < kCount; ++i) {
    list += i == 0 ? "" : (i + 1 == kCount ? " or " : ", ");
    list += kCompositeModes[i].name;
  }
  return list;
}

std::unique_ptr<sim::World> CompositeOntoSource(std::unique_ptr<sim::World> rays,
                                                const sim::World& source, CompositeMode mode) {
  if (mode == CompositeMode::kReplace) return rays;
  // Worked out before the next line moves `rays` away.
  const PF_LRect area = Union(AreaOf(*rays), AreaOf(source));
  std::unique_ptr<sim::World> result = PlacedOn(std::move(rays), area);
  switch (mode) {
    // Already returned above; listed so that the switch names every mode.
    case CompositeMode::kReplace:
      break;
    case CompositeMode::kOver:
      CompositeInPlace<CompositeMode::kOver>(*result, source);
      break;
    case CompositeMode::kAdd:
      CompositeInPlace<CompositeMode::kAdd>(*result, source);
      break;
    case CompositeMode::kScreen:
      CompositeInPlace<CompositeMode::kScreen>(*result, source);
      break;
  }
  return result;
}

// With an opaque backdrop the union alpha is r + (1 - r) = 1, so the pixels come out opaque. The
// backdrop stays on its 0 to 255 scale at every depth. `out` may be `row` itself, since each pixel
// is read before it is written.
template <typename Pixel>
void FlattenRow(const Pixel* row, A_long width, const Backdrop& backdrop, Pixel* out) {
  const Numbers behind{1.0, backdrop[0] / 255.0, backdrop[1] / 255.0, backdrop[2] / 255.0};
  for (A_long x = 0; x < width; ++x) {
    out[x] = Write<Pixel>(Blend<CompositeMode::kOver>(Read(row[x]), behind));
  }
}

// The template's body is visible only here, so other sources can link to just these three pixel
// types.
template void FlattenRow(const PF_Pixel*, A_long, const Backdrop&, PF_Pixel*);
template void FlattenRow(const PF_Pixel16*, A_long, const Backdrop&, PF_Pixel16*);
template void FlattenRow(const PF_PixelFloat*, A_long, const Backdrop&, PF_PixelFloat*);

bool HasTransparency(const sim::World& world) {
  return sim::WithPixelType(world.depth(), [&](auto pixel) {
    using Pixel = typename decltype(pixel)::type;
    constexpr auto kOpaque = OpaqueAlpha<Channel<Pixel>>();
    for (A_long y = 0; y < world.height(); ++y) {
      const Pixel* row = sim::RowOf<const Pixel>(*world.get(), y);
      for (A_long x = 0; x < world.width(); ++x) {
        // Written as a negation so that a NaN alpha counts as transparent; a float alpha above 1
        // counts as opaque. The first hit ends the scan.
        if (!(row[x].alpha >= kOpaque)) return true;
      }
    }
    return false;
  });
}

}  // namespace cli
