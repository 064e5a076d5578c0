#include "render_setup.h"

#include <cmath>
#include <cstdint>

#include "fixed_16_16.h"
#include "ray_scale.h"

namespace {

// The falloff starts from 1/32 of the layer's diagonal, so that the brightness
// stays finite at the Center and scales with the layer's size.
constexpr double kFalloffOffsetPerDiagonal = 0.03125;
// Intensity is a percentage.
constexpr double kIntensityPerPercent = 0.01;
// The falloff's numerator in units of the offset, as the effect's brightness
// was tuned.
constexpr double kFalloffGainPerOffset = 2.5;
// Samples per full-resolution unit of ray length: draft renders take a third,
// high quality without Halo Alpha a little under three quarters; Halo Alpha's
// folded edges need every unit sampled.
constexpr double kDraftDensity = 0.33;
constexpr double kHighDensity = 0.71;
constexpr double kHighHaloDensity = 1.0;

// Origins may lie anywhere in the 32-bit range, so their difference is taken
// in 64 bits, where it cannot overflow, and only then made a double.
double OriginDifference(A_long to, A_long from) {
  return static_cast<double>(static_cast<int64_t>(to) - static_cast<int64_t>(from));
}

double QualityFactor(bool highQuality, bool haloAlpha) {
  if (!highQuality) return kDraftDensity;
  return haloAlpha ? kHighHaloDensity : kHighDensity;
}

}  // namespace

ScaleFactors ComputeScaleFactors(const PF_RationalScale& downsampleX,
                                 const PF_RationalScale& downsampleY,
                                 const PF_RationalScale& pixelAspectRatio) {
  ScaleFactors scale;
  scale.invPixelAspect =
      static_cast<double>(pixelAspectRatio.den) / static_cast<double>(pixelAspectRatio.num);
  scale.fromFullX = static_cast<double>(downsampleX.num) * scale.invPixelAspect /
                    static_cast<double>(downsampleX.den);
  scale.fromFullY = static_cast<double>(downsampleY.num) / static_cast<double>(downsampleY.den);
  scale.toFullX = 1.0 / scale.fromFullX;
  scale.toFullY = 1.0 / scale.fromFullY;
  scale.fixedFromFullX = scale.fromFullX * kFixedOne;
  scale.fixedFromFullY = scale.fromFullY * kFixedOne;
  return scale;
}

template <typename Pixel>
void BuildRayContext(const ScaleFactors& scale, const RayParameters& params, const Pixel& color,
                     const RenderGeometry& geometry, bool smartRender, bool highQuality,
                     PF_FpLong (*squareRoot)(PF_FpLong), const RayHost<Pixel>& host,
                     RayContext<Pixel>* context) {
  RayContext<Pixel>& c = *context;

  c.limitX = static_cast<double>(geometry.inputWidth) * scale.toFullX;
  c.limitY = static_cast<double>(geometry.inputHeight) * scale.toFullY;

  // The classic render reads no origins; its input world is the whole layer.
  double originX = 0.0, originY = 0.0, width = c.limitX, height = c.limitY;
  c.originOffsetX = 0.0;
  c.originOffsetY = 0.0;
  if (smartRender) {
    originX = static_cast<double>(geometry.inputOriginX);
    originY = static_cast<double>(geometry.inputOriginY);
    c.originOffsetX = OriginDifference(geometry.outputOriginX, geometry.inputOriginX);
    c.originOffsetY = OriginDifference(geometry.outputOriginY, geometry.inputOriginY);
    width = static_cast<double>(geometry.layerWidth) / scale.invPixelAspect;
    height = static_cast<double>(geometry.layerHeight);
  }

  c.centerX = (params.centerX - originX) * scale.toFullX;
  c.centerY = (params.centerY - originY) * scale.toFullY;

  const double diagonal = squareRoot(height * height + width * width);
  c.falloffOffset = diagonal * kFalloffOffsetPerDiagonal;

  c.rayScale = params.rayLength * kRayScalePerLength;
  // Center-mode rays always run toward the Center.
  if (params.burst == BurstMode::Center) c.rayScale = -std::fabs(c.rayScale);
  c.falloffGain = (params.intensity * kIntensityPerPercent) *
                  (std::fabs(c.rayScale) * (c.falloffOffset * kFalloffGainPerOffset));

  c.sampleDensity =
      ((scale.fromFullY + scale.fromFullX) * 0.5) * QualityFactor(highQuality, params.haloAlpha);

  c.haloAlpha = params.haloAlpha;
  c.color = color;

  c.toFullX = scale.toFullX;
  c.toFullY = scale.toFullY;
  c.fromFullX = scale.fromFullX;
  c.fromFullY = scale.fromFullY;
  c.fixedFromFullX = scale.fixedFromFullX;
  c.fixedFromFullY = scale.fixedFromFullY;

  c.effectRef = host.effectRef;
  c.samplerParams = host.samplerParams;
  c.inData = host.inData;
  c.sampler = host.sampler;
}

template void BuildRayContext<PF_Pixel>(const ScaleFactors&, const RayParameters&, const PF_Pixel&,
                                        const RenderGeometry&, bool, bool, PF_FpLong (*)(PF_FpLong),
                                        const RayHost<PF_Pixel>&, RayContext<PF_Pixel>*);
template void BuildRayContext<PF_Pixel16>(const ScaleFactors&, const RayParameters&,
                                          const PF_Pixel16&, const RenderGeometry&, bool, bool,
                                          PF_FpLong (*)(PF_FpLong), const RayHost<PF_Pixel16>&,
                                          RayContext<PF_Pixel16>*);
template void BuildRayContext<PF_PixelFloat>(const ScaleFactors&, const RayParameters&,
                                             const PF_PixelFloat&, const RenderGeometry&, bool,
                                             bool, PF_FpLong (*)(PF_FpLong),
                                             const RayHost<PF_PixelFloat>&,
                                             RayContext<PF_PixelFloat>*);
