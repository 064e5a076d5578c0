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

// What the host lends one render, copied into the context as it is: the
// effect reference and sampler of every sample, the sampling parameters (src,
// the input world) and the command's record, whose square root the kernels use.
template <typename Pixel>
struct RayHost {
  PF_ProgPtr effectRef;
  PF_SampPB samplerParams;
  PF_InData* inData;
  SubpixelSampler<Pixel> sampler;
};

// Fills every field of the context; `squareRoot` measures the layer's diagonal.
template <typename Pixel>
void BuildRayContext(const ScaleFactors& scale, const RayParameters& params, const Pixel& color,
                     const RenderGeometry& geometry, bool smartRender, bool highQuality,
                     PF_FpLong (*squareRoot)(PF_FpLong), const RayHost<Pixel>& host,
                     RayContext<Pixel>* context);
