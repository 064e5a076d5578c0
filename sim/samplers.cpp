#include "samplers.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace sim {
namespace {

// One channel at 8 or 16 bits: the sum of the four corner products with
// weights (65536 - fx)(65536 - fy) ... fx fy, rounded half up, here as
// top (65536 - fy) + bottom fy with the rows blended across x first. All of
// it is exact in 64 bits, so the grouping does not change the result.
[[gnu::always_inline]] inline uint32_t BlendChannel(int64_t c00, int64_t c10, int64_t c01,
                                                    int64_t c11, int64_t fx, int64_t fy) {
  const int64_t top = (c00 << 16) + (c10 - c00) * fx;
  const int64_t bottom = (c01 << 16) + (c11 - c01) * fx;
  const int64_t v = (top << 16) + (bottom - top) * fy;
  return static_cast<uint32_t>((v + (int64_t{1} << 31)) >> 32);
}

template <typename Pixel>
[[gnu::always_inline]] inline Pixel Blend(const Pixel& p00, const Pixel& p10, const Pixel& p01,
                                          const Pixel& p11, uint32_t fx, uint32_t fy) {
  using Channel = decltype(p00.alpha);
  auto channel = [=](Channel c00, Channel c10, Channel c01, Channel c11) {
    return static_cast<Channel>(BlendChannel(c00, c10, c01, c11, fx, fy));
  };
  return {channel(p00.alpha, p10.alpha, p01.alpha, p11.alpha),
          channel(p00.red, p10.red, p01.red, p11.red),
          channel(p00.green, p10.green, p01.green, p11.green),
          channel(p00.blue, p10.blue, p01.blue, p11.blue)};
}

template <>
[[gnu::always_inline]] inline PF_PixelFloat Blend(const PF_PixelFloat& p00,
                                                  const PF_PixelFloat& p10,
                                                  const PF_PixelFloat& p01,
                                                  const PF_PixelFloat& p11, uint32_t fx,
                                                  uint32_t fy) {
  const double wx = fx / 65536.0;
  const double wy = fy / 65536.0;
  auto channel = [=](double c00, double c10, double c01, double c11) {
    return static_cast<PF_FpShort>((c00 * (1.0 - wx) + c10 * wx) * (1.0 - wy) +
                                   (c01 * (1.0 - wx) + c11 * wx) * wy);
  };
  return {channel(p00.alpha, p10.alpha, p01.alpha, p11.alpha),
          channel(p00.red, p10.red, p01.red, p11.red),
          channel(p00.green, p10.green, p01.green, p11.green),
          channel(p00.blue, p10.blue, p01.blue, p11.blue)};
}

template <typename Pixel>
const Pixel* Row(const PF_EffectWorld& world, int32_t row) {
  return reinterpret_cast<const Pixel*>(reinterpret_cast<const char*>(world.data) +
                                        static_cast<std::ptrdiff_t>(row) * world.rowbytes);
}

// A pixel of the world, or all channels 0 outside it.
template <typename Pixel>
Pixel PixelOrZero(const PF_EffectWorld& world, int32_t column, int32_t row) {
  if (column < 0 || column >= world.width || row < 0 || row >= world.height) return Pixel{};
  return Row<Pixel>(world, row)[column];
}

// The slow path, kept out of line so that the interior path stays short.
template <typename Pixel>
[[gnu::noinline]] Pixel SampleNearEdge(const PF_EffectWorld& world, int32_t ix, int32_t iy,
                                       uint32_t fx, uint32_t fy) {
  return Blend(PixelOrZero<Pixel>(world, ix, iy), PixelOrZero<Pixel>(world, ix + 1, iy),
               PixelOrZero<Pixel>(world, ix, iy + 1), PixelOrZero<Pixel>(world, ix + 1, iy + 1), fx,
               fy);
}

template <typename Pixel>
PF_Err SubpixelSample(PF_Fixed x, PF_Fixed y, const PF_SampPB* params, Pixel* dst) {
  const PF_EffectWorld& src = *params->src;
  // Arithmetic shifts floor; ix + 1 and iy + 1 cannot overflow.
  const int32_t ix = x >> 16;
  const int32_t iy = y >> 16;
  const uint32_t fx = static_cast<uint32_t>(x) & 0xFFFF;
  const uint32_t fy = static_cast<uint32_t>(y) & 0xFFFF;
  if (ix >= 0 && iy >= 0 && ix + 1 < src.width && iy + 1 < src.height) {
    const Pixel* top = Row<Pixel>(src, iy) + ix;
    const Pixel* bottom = Row<Pixel>(src, iy + 1) + ix;
    *dst = Blend(top[0], top[1], bottom[0], bottom[1], fx, fy);
  } else {
    *dst = SampleNearEdge<Pixel>(src, ix, iy, fx, fy);
  }
  return PF_Err_NONE;
}

}  // namespace

PF_FpLong SquareRoot(PF_FpLong value) { return std::sqrt(value); }

PF_Err subpixel_sample(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                       PF_Pixel* dst_pixel) {
  return SubpixelSample(x, y, params, dst_pixel);
}

PF_Err subpixel_sample16(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                         PF_Pixel16* dst_pixel) {
  return SubpixelSample(x, y, params, dst_pixel);
}

PF_Err subpixel_sample_float(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                             PF_PixelFloat* dst_pixel) {
  return SubpixelSample(x, y, params, dst_pixel);
}

}  // namespace sim
