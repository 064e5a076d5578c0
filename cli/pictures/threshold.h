// A threshold before the rays, for the front ends (the command, the preview,
// the frei0r plug-in), not in the module: only what is brighter than the
// threshold T sends rays. The layer the module reads keeps its colour; its
// alpha is multiplied by a smooth ramp of the pixel's luminance, and the rays
// are then composited onto the original layer.
//
// With the straight colour as numbers (8-bit / 255, 16-bit / 32768, float as
// it is), the luminance is Rec. 709's
//   Y = 0.2126 R + 0.7152 G + 0.0722 B
// and the ramp runs over the knee of width K = 1/16 just below T:
//   ramp = 1 for Y >= T, 0 for Y <= T - K (and for a Y that is no number),
//   else s^2 (3 - 2 s) with s = (Y - (T - K)) / K.
// alpha' = alpha x ramp, in double, rounded once to the nearest at 8 and 16
// bits (halves up); float alpha is stored as computed. A pixel at or above T
// keeps its alpha exactly, float values above 1 included; one at the foot of
// the knee gets alpha 0. The knee ends at T, so that T = 0 passes every pixel
// and a T animated up from 0 fades the darkest parts out without a jump.
#pragma once

#include "world.h"

namespace cli {

// The knee's width in luminance, below T.
inline constexpr double kThresholdKnee = 1.0 / 16.0;
// The thresholds the front ends take: 0 (every pixel sends rays, the
// default) to 1 (white only).
inline constexpr double kLowestThreshold = 0.0, kHighestThreshold = 1.0;

// The ramp of a luminance at threshold T, 0 to 1.
double ThresholdRamp(double luminance, double threshold);

// Y of a pixel's straight colour. Pixel is PF_Pixel, PF_Pixel16 or
// PF_PixelFloat.
template <typename Pixel>
double LuminanceOf(const Pixel& pixel);

// The pixel with its alpha multiplied by the ramp at threshold T.
template <typename Pixel>
Pixel Thresholded(const Pixel& pixel, double threshold);

// A copy of `layer` (its origin too) with every pixel thresholded at T.
// Front ends hand the module the layer itself when T is 0.
sim::World ThresholdedLayer(const sim::World& layer, double threshold);

}  // namespace cli
