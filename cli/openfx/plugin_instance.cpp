#include "plugin_instance.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "effect_settings.h"
#include "frame_renderer.h"
#include "module_location.h"
#include "numbers.h"
#include "ofx_images.h"
#include "ofx_params.h"
#include "ofx_suites.h"
#include "plugin_identity.h"

namespace cli::openfx {
namespace {

OfxParamSetHandle ParamsOf(OfxImageEffectHandle effect) {
  OfxParamSetHandle params = nullptr;
  TheSuites().imageEffect->getParamSet(effect, &params);
  return params;
}

// The module's downsampling for a render scale: 1/N for the whole N nearest
// 1/scale, as proxies are (1, 1/2, 1/3, 1/4).
int DownsampleOf(double scale) {
  if (!(scale > 0.0 && scale <= 1.0)) return 1;
  const double factor = std::round(1.0 / scale);
  return factor < 64.0 ? static_cast<int>(factor) : 64;
}

// The host's frame as a whole frame number within the host's clock; a time
// that is no number is frame 0.
std::int32_t FrameOf(OfxTime time) {
  const double frame = std::floor(time);
  if (std::isnan(frame)) return 0;
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(frame, kLow, kHigh));
}

// The module's time scale: the host's frame rate where it gives one, else
// one frame a second, as the command's default.
Timebase TimebaseOf(double framesPerSecond) {
  if (!(framesPerSecond > 0.0 && framesPerSecond <= 10000.0)) return {};
  const Ratio rate = NearestRatio(framesPerSecond);
  return {rate.den, static_cast<A_u_long>(rate.num)};
}

// Where the source lies on the canonical plane; some hosts give no region
// (MLT puts the project's sizes elsewhere), so the image's own pixels stand
// in for it at the render scale.
LayerPlacement PlacementOf(OfxImageClipHandle source, OfxTime time, const OfxRectI& pixels,
                           double pixelAspect, int downsample) {
  OfxRectD rod{};
  const bool given =
      TheSuites().imageEffect->clipGetRegionOfDefinition(source, time, &rod) == kOfxStatOK &&
      rod.x2 > rod.x1 && rod.y2 > rod.y1 && rod.x1 > kOfxFlagInfiniteMin &&
      rod.x2 < kOfxFlagInfiniteMax;
  if (!given) {
    rod = {pixels.x1 * pixelAspect * downsample, static_cast<double>(pixels.y1) * downsample,
           pixels.x2 * pixelAspect * downsample, static_cast<double>(pixels.y2) * downsample};
  }
  return {rod.x1, rod.y2, rod.x2 - rod.x1, rod.y2 - rod.y1, pixelAspect};
}

A_long Whole(double value) {
  const double rounded = std::round(value);
  if (!(rounded >= 1.0 && rounded <= std::numeric_limits<A_long>::max())) {
    throw std::runtime_error("the host's frame has no size");
  }
  return static_cast<A_long>(rounded);
}

}  // namespace

PluginInstance::PluginInstance(OfxImageEffectHandle effect)
    : effect_(effect), session_(FindModule(kModuleFromPlugin)) {}

void PluginInstance::Render(OfxPropertySetHandle inArgs) {
  const Properties args(inArgs);
  const OfxTime time = args.Double(kOfxPropTime);
  const std::array<int, 4> w = args.Ints<4>(kOfxImageEffectPropRenderWindow);
  const int downsample = DownsampleOf(args.Double(kOfxImageEffectPropRenderScale, 0, 1.0));

  const std::lock_guard lock(mutex_);
  const OfxImageClipHandle sourceClip = ClipOf(effect_, kOfxImageEffectSimpleSourceClipName).handle;
  const HostImage source(sourceClip, time);
  const HostImage output(ClipOf(effect_, kOfxImageEffectOutputClipName).handle, time);
  const OfxRectI pixels = source.RegionOfDefinition();
  const double pixelAspect = source.PixelAspect();
  const LayerPlacement placement = PlacementOf(sourceClip, time, pixels, pixelAspect, downsample);

  Layer layer;
  layer.world = WorldOf(source);
  layer.fullWidth = Whole(placement.canonicalWidth / pixelAspect);
  layer.fullHeight = Whole(placement.canonicalHeight);

  const OfxParamSetHandle params = ParamsOf(effect_);
  const EffectSettings values(session_.controls(),
                              OptionsAt(params, session_.controls(), time, placement));
  RenderSettings settings;
  settings.downsample = downsample;
  const Ratio aspect = NearestRatio(std::clamp(pixelAspect, kMinPixelAspect, kMaxPixelAspect));
  settings.pixelAspect = PF_RationalScale{aspect.num, static_cast<A_u_long>(aspect.den)};
  settings.composite = CompositeAt(params, time);
  settings.threshold = KeyframedNumber(ThresholdAt(params, time));
  settings.timebase = TimebaseOf(PropertiesOf(effect_).Double(kOfxImageEffectPropFrameRate));

  const RenderedFrame frame =
      RenderFrame(session_, values, settings, layer, FrameJob{FrameOf(time), "the frame", ""});
  WriteWorld(*frame.world, pixels, output, OfxRectI{w[0], w[1], w[2], w[3]});
}

PluginInstance& InstanceOf(OfxImageEffectHandle effect) {
  auto* instance = static_cast<PluginInstance*>(PropertiesOf(effect).Pointer(kOfxPropInstanceData));
  if (!instance) throw std::runtime_error("the host renders an instance it never created");
  return *instance;
}

}  // namespace cli::openfx
