/*
 * Runs one render at the depth of its pixel type. RenderAtDepth reads the parameters, packs them
 * with the scale factors, world geometry and sampler into a RayContext on its stack, and passes
 * that to the host's iterator, which calls the chosen kernel for the output pixels. RenderDepth
 * supplies the steps that differ by depth, so the sequence itself is written once. The input world
 * reaches the kernels through the context, not through the iterator.
 */
#include "render.h"

#include "param_readers.h"
#include "ray_kernels.h"
#include "render_setup.h"

namespace {

// What differs between the depths: the colour reader, the sampling suite and
// the host's iterator.
template <typename Pixel>
struct RenderDepth;

template <>
struct RenderDepth<PF_Pixel> {
  static PF_Pixel ReadColor(RenderCall& call, A_long time, A_long time_step, A_u_long time_scale) {
    return ReadColor8(call.inData, ParamIndex::Color, time, time_step, time_scale);
  }
  static SubpixelSampler<PF_Pixel> Sampler(AEGP_SuiteHandler& suites) {
    // The function pointer is fetched once per frame. The handler in the RenderCall holds the
    // suite until the command ends, so the pointer stays valid through the iteration.
    return suites.Sampling8Suite1()->subpixel_sample;
  }
  static PF_Err Iterate(PF_InData* in_data, A_long progress_final, void* refcon,
                        RayKernel<PF_Pixel> kernel, PF_EffectWorld* dst) {
    // With a null source and area the iterator feeds in no input pixels and covers the whole
    // output; the kernel finds its input through refcon, which is the RayContext.
    return in_data->utils->iterate(in_data, 0, progress_final, nullptr, nullptr, refcon, kernel,
                                   dst);
  }
};

template <>
struct RenderDepth<PF_Pixel16> {
  static PF_Pixel16 ReadColor(RenderCall& call, A_long time, A_long time_step,
                              A_u_long time_scale) {
    return ReadColor16(call, ParamIndex::Color, time, time_step, time_scale);
  }
  static SubpixelSampler<PF_Pixel16> Sampler(AEGP_SuiteHandler& suites) {
    return suites.Sampling16Suite1()->subpixel_sample16;
  }
  static PF_Err Iterate(PF_InData* in_data, A_long progress_final, void* refcon,
                        RayKernel<PF_Pixel16> kernel, PF_EffectWorld* dst) {
    return in_data->utils->iterate16(in_data, 0, progress_final, nullptr, nullptr, refcon, kernel,
                                     dst);
  }
};

// The utility callbacks iterate 8 and 16 bits per channel; float goes through a suite, hence
// IterateFloat.
template <>
struct RenderDepth<PF_PixelFloat> {
  static PF_PixelFloat ReadColor(RenderCall& call, A_long time, A_long time_step,
                                 A_u_long time_scale) {
    return ReadColorFloat(call, ParamIndex::Color, time, time_step, time_scale);
  }
  static SubpixelSampler<PF_PixelFloat> Sampler(AEGP_SuiteHandler& suites) {
    return suites.SamplingFloatSuite1()->subpixel_sample_float;
  }
  static PF_Err Iterate(PF_InData* in_data, A_long progress_final, void* refcon,
                        RayKernel<PF_PixelFloat> kernel, PF_EffectWorld* dst) {
    return IterateFloat(in_data, 0, progress_final, nullptr, nullptr, refcon, kernel, dst);
  }
};

// The classic render's worlds carry no placement in the layer.
RenderGeometry GeometryOf(const RenderCall& call) {
  const PF_EffectWorld& input = *call.input;
  const PF_EffectWorld& output = *call.output;
  // smartExtra tells the two renders apart. Without it the four origins are set to 0 instead of
  // being read from the worlds, so input and output are taken to start at the same corner.
  const bool placed = call.smartExtra != nullptr;
  return {input.width,
          input.height,
          placed ? input.origin_x : 0,
          placed ? input.origin_y : 0,
          placed ? output.origin_x : 0,
          placed ? output.origin_y : 0,
          call.inData->width,
          call.inData->height};
}

template <typename Pixel>
PF_Err RenderAtDepth(RenderCall& call) {
  using Depth = RenderDepth<Pixel>;
  PF_InData* in_data = call.inData;
  const A_long time = in_data->current_time;
  const A_long step = in_data->time_step;
  const A_u_long scale = in_data->time_scale;

  const ScaleFactors factors = ComputeScaleFactors(in_data->downsample_x, in_data->downsample_y,
                                                   in_data->pixel_aspect_ratio);

  RayParameters values{};
  values.rayLength = ReadSlider(in_data, ParamIndex::RayLength, time, step, scale);
  const PointValue center = ReadPoint(in_data, ParamIndex::Center, time, step, scale);
  values.centerX = center.x;
  values.centerY = center.y;
  // The cast checks nothing; a number outside the enumerators is carried along until
  // ChooseRayKernel gives no kernel for it.
  values.burst = static_cast<BurstMode>(ReadPopup(in_data, ParamIndex::Burst, time, step, scale));
  values.intensity = ReadSlider(in_data, ParamIndex::Intensity, time, step, scale);
  // Read even while Set Color is off; that switch only takes part in choosing the kernel.
  const Pixel color = Depth::ReadColor(call, time, step, scale);
  values.haloAlpha = ReadCheckbox(in_data, ParamIndex::HaloAlpha, time, step, scale);
  const bool setColor = ReadCheckbox(in_data, ParamIndex::SetColor, time, step, scale);

  RayHost<Pixel> host{};
  host.effectRef = in_data->effect_ref;
  host.samplerParams.src = call.input;
  host.inData = in_data;
  host.sampler = Depth::Sampler(call.suites);
  // The kernels reach this stack object through refcon, which works because Iterate returns after
  // the last kernel call.
  RayContext<Pixel> context{};
  BuildRayContext(factors, values, color, GeometryOf(call), call.smartExtra != nullptr,
                  call.highQuality, in_data->utils->ansi.sqrt, host, &context);

  const RayKernel<Pixel> kernel = ChooseRayKernel<Pixel>(values.burst, setColor, values.haloAlpha);
  if (!kernel) return PF_Err_NONE;
  // The output height is the progress total, as the iterator advances row by row.
  return Depth::Iterate(in_data, call.output->height, &context, kernel, call.output);
}

}  // namespace

PF_Err Render8(RenderCall& call) { return RenderAtDepth<PF_Pixel>(call); }
PF_Err Render16(RenderCall& call) { return RenderAtDepth<PF_Pixel16>(call); }
PF_Err RenderFloat(RenderCall& call) { return RenderAtDepth<PF_PixelFloat>(call); }

PF_Err IterateFloat(PF_InData* in_data, A_long progress_base, A_long progress_final,
                    PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                    PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst) {
  // A handler of its own, since only in_data is passed in; its destructor releases the suite once
  // iterate has returned.
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  return suites.IterateFloatSuite1()->iterate(in_data, progress_base, progress_final, src, area,
                                              refcon, pix_fn, dst);
}
