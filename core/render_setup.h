// Host-free frame set-up: parameter values, downsampling, pixel aspect ratio
// and world geometry become the frame's RayContext.
#pragma once

#include "AE_Effect.h"
#include "burst_mode.h"
#include "ray_context.h"

struct ScaleFactors {
  double invPixelAspect;
  double fromFullX;  // full-resolution units to layer pixels
  double fromFullY;
  double toFullX;  // layer pixels to full-resolution units
  double toFullY;
  double fixedFromFullX;  // full-resolution units to 16.16 layer pixels
  double fixedFromFullY;
};

ScaleFactors ComputeScaleFactors(const PF_RationalScale& downsampleX,
                                 const PF_RationalScale& downsampleY,
                                 const PF_RationalScale& pixelAspectRatio);

// Parameter values as the render reads them; Center in layer pixels.
struct RayParameters {
  double centerX;
  double centerY;
  double intensity;
  double rayLength;
  BurstMode burst;
  bool haloAlpha;
};

// Sizes and origins of the worlds of one render, and the layer's size at full
// resolution (in_data width and height).
struct RenderGeometry {
  A_long inputWidth, inputHeight;
  A_long inputOriginX, inputOriginY;
  A_long outputOriginX, outputOriginY;
  A_long layerWidth, layerHeight;
};

// Fills every field but effectRef, samplerParams, inData and sampler, which
// are the host's and are left as they were.
template <typename Pixel>
void BuildRayContext(const ScaleFactors& scale, const RayParameters& params, const Pixel& color,
                     const RenderGeometry& geometry, bool smartRender, bool highQuality,
                     PF_FpLong (*squareRoot)(PF_FpLong), RayContext<Pixel>* context);
