// How Ray Length scales the rays, for the frame's set-up and the output
// bounds alike.
#pragma once

// Ray Length is given in percent of a pixel's offset to the Center, with the
// sign flipped so that positive lengths streak away from it: -1/200 per unit.
inline constexpr double kRayScalePerLength = -0.005;
