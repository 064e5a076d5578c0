#include "threshold.h"

#include <type_traits>

#include "rows.h"
#include "sample_conversion.h"

namespace cli {

double ThresholdRamp(double luminance, double threshold) {
  if (luminance >= threshold) return 1.0;
  const double foot = threshold - kThresholdKnee;
  if (!(luminance > foot)) return 0.0;
  const double s = (luminance - foot) / kThresholdKnee;
  return s * s * (3.0 - 2.0 * s);
}

template <typename Pixel>
double LuminanceOf(const Pixel& pixel) {
  using Channel = decltype(Pixel::red);
  // Whole weights summed before one division, so that grey v gives v and
  // white exactly 1.
  constexpr double kScale = 10000.0 * OpaqueAlpha<Channel>();
  return (2126.0 * pixel.red + 7152.0 * pixel.green + 722.0 * pixel.blue) / kScale;
}

template <typename Pixel>
Pixel Thresholded(const Pixel& pixel, double threshold) {
  using Channel = decltype(Pixel::red);
  const double ramp = ThresholdRamp(LuminanceOf(pixel), threshold);
  if (ramp == 1.0) return pixel;
  Pixel out = pixel;
  if constexpr (std::is_same_v<Channel, float>) {
    // 0 exactly, also under an alpha that is infinite or no number.
    out.alpha = ramp == 0.0 ? 0.0f : static_cast<float>(pixel.alpha * ramp);
  } else {
    // alpha x ramp to the nearest integer, halves up.
    out.alpha = Quantize<Channel>(ramp, pixel.alpha);
  }
  return out;
}

template double LuminanceOf(const PF_Pixel&);
template double LuminanceOf(const PF_Pixel16&);
template double LuminanceOf(const PF_PixelFloat&);
template PF_Pixel Thresholded(const PF_Pixel&, double);
template PF_Pixel16 Thresholded(const PF_Pixel16&, double);
template PF_PixelFloat Thresholded(const PF_PixelFloat&, double);

sim::World ThresholdedLayer(const sim::World& layer, double threshold) {
  sim::World out = layer;
  sim::WithPixelType(out.depth(), [&](auto type) {
    using Pixel = typename decltype(type)::type;
    for (A_long y = 0; y < out.height(); ++y) {
      Pixel* row = sim::RowOf<Pixel>(*out.get(), y);
      for (A_long x = 0; x < out.width(); ++x) row[x] = Thresholded(row[x], threshold);
    }
  });
  return out;
}

}  // namespace cli
