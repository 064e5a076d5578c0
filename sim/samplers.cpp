/*
 * Reads a world at 16.16 positions by blending the four pixels around each, weighted by the
 * fractions. The public functions for the three depths go to one template, which picks the AVX2 or
 * the portable path by a flag set at load. Each path handles positions whose four pixels lie
 * inside the world, and both share one slower function for the rest. Their results must agree, so
 * a change to the arithmetic of one belongs in the other too.
 */
#include "samplers.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rows.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The target attributes and the CPU check below are GCC and Clang features; elsewhere the macro
// stays undefined, which #if reads as 0, and only the portable path is built.
#define SOLVANE_SAMPLERS_AVX2 1
#endif

namespace sim {
namespace {

// One channel at 8 or 16 bits: the sum of the four corner products with
// weights (65536 - fx)(65536 - fy) ... fx fy, rounded half up, here as
// top (65536 - fy) + bottom fy with the rows blended across x first. All of
// it is exact in 64 bits, so the grouping does not change the result.
[[gnu::always_inline]] inline uint32_t BlendChannel(int64_t c00, int64_t c10, int64_t c01,
                                                    int64_t c11, int64_t fx, int64_t fy) {
  // The weights add up to 2^32, which the final shift divides out. With 0 on the left and 255 on
  // the right in both rows, fx 32768 and fy 0, top is 8355840, v is 127.5 times 2^32, and the
  // added half makes the result 128.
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
  // Dividing by 65536 is exact in double. Only the finished sum is narrowed to float, and nothing
  // is clamped, so values above 1 pass through. Regrouping the products could round differently
  // from the AVX2 path.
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

// A pixel of the world, or all channels 0 outside it.
template <typename Pixel>
Pixel PixelOrZero(const PF_EffectWorld& world, int32_t column, int32_t row) {
  if (column < 0 || column >= world.width || row < 0 || row >= world.height) return Pixel{};
  return RowOf<const Pixel>(world, row)[column];
}

// The 16.16 position split into the top left pixel of the four and the
// fractions. Arithmetic shifts floor; column + 1 and row + 1 cannot overflow.
struct Footprint {
  int32_t column, row;
  uint32_t fx, fy;
};

// The fraction counts up from the floor for negative positions too: x = -32768 (-0.5) gives column
// -1 and fx 32768, halfway from column -1 to column 0.
Footprint FootprintOf(PF_Fixed x, PF_Fixed y) {
  return {x >> 16, y >> 16, static_cast<uint32_t>(x) & 0xFFFF, static_cast<uint32_t>(y) & 0xFFFF};
}

// In a world 100 wide, column 98 passes; column 99 goes to the edge path even with fx 0, where the
// neighbour outside then has weight 0.
bool AllInside(const PF_EffectWorld& world, const Footprint& f) {
  return f.column >= 0 && f.row >= 0 && f.column + 1 < world.width && f.row + 1 < world.height;
}

// The slow path, kept out of line so that the interior paths stay short.
template <typename Pixel>
[[gnu::noinline]] PF_Err SampleNearEdge(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y,
                                        Pixel* dst) {
  // Each of the four pixels is checked on its own, so the image fades to 0 over one pixel: half a
  // pixel left of column 0, its values come out halved.
  const Footprint f = FootprintOf(x, y);
  *dst = Blend(PixelOrZero<Pixel>(world, f.column, f.row),
               PixelOrZero<Pixel>(world, f.column + 1, f.row),
               PixelOrZero<Pixel>(world, f.column, f.row + 1),
               PixelOrZero<Pixel>(world, f.column + 1, f.row + 1), f.fx, f.fy);
  return PF_Err_NONE;
}

template <typename Pixel>
PF_Err PortableSample(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, Pixel* dst) {
  // The world must hold pixels of type Pixel, since RowOf only casts the address.
  const PF_EffectWorld& src = *params->src;
  const Footprint f = FootprintOf(x, y);
  if (!AllInside(src, f)) return SampleNearEdge(src, x, y, dst);
  const Pixel* top = RowOf<const Pixel>(src, f.row) + f.column;
  const Pixel* bottom = RowOf<const Pixel>(src, f.row + 1) + f.column;
  *dst = Blend(top[0], top[1], bottom[0], bottom[1], f.fx, f.fy);
  return PF_Err_NONE;
}

#if SOLVANE_SAMPLERS_AVX2
// The same results, the four channels of a pixel at once.
#define SOLVANE_AVX2 gnu::target("avx2"), gnu::always_inline

// Eight 32-bit lanes: the four channels of p[0], then those of p[1].
[[SOLVANE_AVX2]] inline __m256i LoadPair(const PF_Pixel* p) {
  // Copies exactly the 8 bytes of two pixels, so nothing past p[1] is read and p needs no
  // alignment for the vector load.
  int64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(bytes));
}

[[SOLVANE_AVX2]] inline __m256i LoadPair(const PF_Pixel16* p) {
  __m128i words;
  std::memcpy(&words, p, sizeof words);
  return _mm256_cvtepu16_epi32(words);
}

// c0 (65536 - fx) + c1 fx per channel, below 2^32 and so exact in unsigned
// 32-bit lanes.
[[SOLVANE_AVX2]] inline __m128i BlendAcross(__m256i pair, __m256i weights) {
  // The largest sum is 65535 times 65536, or 4294901760. It uses the top bit, so the caller must
  // widen it as unsigned.
  const __m256i products = _mm256_mullo_epi32(pair, weights);
  return _mm_add_epi32(_mm256_castsi256_si128(products), _mm256_extracti128_si256(products, 1));
}

// At 8 and 16 bits the rows blended across x, then top (65536 - fy) +
// bottom fy in 64-bit lanes, rounded half up: the portable integer sums.
template <typename Pixel>
[[SOLVANE_AVX2]] inline __m128i BlendAvx2(const Pixel* top, const Pixel* bottom, uint32_t fx,
                                          uint32_t fy) {
  const auto wx0 = static_cast<int32_t>(65536 - fx), wx1 = static_cast<int32_t>(fx);
  // The first four lanes weight the left pixel and the last four the right, matching the order of
  // LoadPair.
  const __m256i weightsX = _mm256_setr_epi32(wx0, wx0, wx0, wx0, wx1, wx1, wx1, wx1);
  const __m256i upper = _mm256_cvtepu32_epi64(BlendAcross(LoadPair(top), weightsX));
  const __m256i lower = _mm256_cvtepu32_epi64(BlendAcross(LoadPair(bottom), weightsX));
  // _mm256_mul_epu32 multiplies only the low 32 bits of each 64-bit lane, which is enough because
  // row sums and weights both fit there; the total stays below 2^48.
  const __m256i sum = _mm256_add_epi64(_mm256_mul_epu32(upper, _mm256_set1_epi64x(65536 - fy)),
                                       _mm256_mul_epu32(lower, _mm256_set1_epi64x(fy)));
  const __m256i rounded =
      _mm256_srli_epi64(_mm256_add_epi64(sum, _mm256_set1_epi64x(1LL << 31)), 32);
  // After the shift each result sits in the low half of its 64-bit lane; the permute gathers those
  // halves into the lower 128 bits, which are returned.
  const __m256i lowHalves =
      _mm256_permutevar8x32_epi32(rounded, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  return _mm256_castsi256_si128(lowHalves);
}

[[SOLVANE_AVX2]] inline void StoreChannels(__m128i channels, PF_Pixel* dst) {
  // A blend never exceeds its largest corner, at most 255, so the saturating packs only narrow.
  const __m128i words = _mm_packus_epi32(channels, channels);
  const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(dst, &bytes, sizeof bytes);
}

[[SOLVANE_AVX2]] inline void StoreChannels(__m128i channels, PF_Pixel16* dst) {
  // The unsigned pack keeps channels up to 65535; a signed one would cut them at 32767.
  const int64_t words = _mm_cvtsi128_si64(_mm_packus_epi32(channels, channels));
  std::memcpy(dst, &words, sizeof words);
}

[[SOLVANE_AVX2]] inline __m256d LoadChannels(const PF_PixelFloat* p) {
  float values[4];
  std::memcpy(values, p, sizeof values);
  return _mm256_cvtps_pd(_mm_loadu_ps(values));
}

[[SOLVANE_AVX2]] inline __m256d BlendRowAvx2(const PF_PixelFloat* p, __m256d ux, __m256d wx) {
  return _mm256_add_pd(_mm256_mul_pd(LoadChannels(p), ux), _mm256_mul_pd(LoadChannels(p + 1), wx));
}

// Float: the portable operations, lane by lane.
[[SOLVANE_AVX2]] inline __m256d BlendAvx2(const PF_PixelFloat* top, const PF_PixelFloat* bottom,
                                          uint32_t fx, uint32_t fy) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d wx = _mm256_set1_pd(fx / 65536.0);
  const __m256d wy = _mm256_set1_pd(fy / 65536.0);
  const __m256d ux = _mm256_sub_pd(one, wx);
  return _mm256_add_pd(_mm256_mul_pd(BlendRowAvx2(top, ux, wx), _mm256_sub_pd(one, wy)),
                       _mm256_mul_pd(BlendRowAvx2(bottom, ux, wx), wy));
}

[[SOLVANE_AVX2]] inline void StoreChannels(__m256d channels, PF_PixelFloat* dst) {
  float values[4];
  _mm_storeu_ps(values, _mm256_cvtpd_ps(channels));
  std::memcpy(dst, values, sizeof values);
}

// Runs only on a CPU with AVX2, so callers test for it first. The matching target attribute is
// what lets the always_inline helpers be inlined here.
template <typename Pixel>
[[gnu::target("avx2")]] PF_Err Avx2Sample(PF_ProgPtr, PF_Fixed x, PF_Fixed y,
                                          const PF_SampPB* params, Pixel* dst) {
  const PF_EffectWorld& src = *params->src;
  const Footprint f = FootprintOf(x, y);
  if (!AllInside(src, f)) return SampleNearEdge(src, x, y, dst);
  const Pixel* top = RowOf<const Pixel>(src, f.row) + f.column;
  const Pixel* bottom = RowOf<const Pixel>(src, f.row + 1) + f.column;
  StoreChannels(BlendAvx2(top, bottom, f.fx, f.fy), dst);
  return PF_Err_NONE;
}

#undef SOLVANE_AVX2

bool CpuRunsAvx2() {
  // Prepares the CPU data explicitly, because this runs during static initialisation.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

// The AVX2 entry is listed even when the CPU lacks it, so check runsHere before calling its
// functions. It must stay second, because kAvx2 reads index 1.
const SamplerImplementation kImplementations[] = {
    {"portable", true, PortableSample<PF_Pixel>, PortableSample<PF_Pixel16>,
     PortableSample<PF_PixelFloat>},
#if SOLVANE_SAMPLERS_AVX2
    {"avx2", CpuRunsAvx2(), Avx2Sample<PF_Pixel>, Avx2Sample<PF_Pixel16>,
     Avx2Sample<PF_PixelFloat>},
#endif
};

// Settled once, when the host is loaded; until then the portable path answers.
#if SOLVANE_SAMPLERS_AVX2
const bool kAvx2 = kImplementations[1].runsHere;
#endif

template <typename Pixel>
PF_Err Sample(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, Pixel* dst) {
#if SOLVANE_SAMPLERS_AVX2
  if (kAvx2) return Avx2Sample(effect_ref, x, y, params, dst);
#endif
  return PortableSample(effect_ref, x, y, params, dst);
}

}  // namespace

std::span<const SamplerImplementation> SamplerImplementations() { return kImplementations; }

PF_FpLong SquareRoot(PF_FpLong value) { return std::sqrt(value); }

// The type of dst_pixel alone selects the depth, here and in the two functions below.
PF_Err subpixel_sample(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                       PF_Pixel* dst_pixel) {
  return Sample(effect_ref, x, y, params, dst_pixel);
}

PF_Err subpixel_sample16(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                         PF_Pixel16* dst_pixel) {
  return Sample(effect_ref, x, y, params, dst_pixel);
}

PF_Err subpixel_sample_float(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                             PF_PixelFloat* dst_pixel) {
  return Sample(effect_ref, x, y, params, dst_pixel);
}

}  // namespace sim
