// The four single-precision sums of a colour accumulator, alpha, red, green
// and blue, advanced together. Each sum receives exactly the single-precision
// operations written out per channel, so the vector unit, where there is one,
// changes the speed and not a bit of the result.
#pragma once

#include <cstdint>
#include <cstring>

#include "AE_Effect.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class ChannelSums {
 public:
  // alpha += weight; red += red x weight, and so on, with each channel of
  // `sample` converted to single precision first. For integer channels and
  // weights below 2^24 the product equals the exact integer product rounded
  // to single precision, as both are correctly rounded.
  template <typename Pixel>
  [[gnu::always_inline]] void AddWeighted(const Pixel& sample, float weight) {
#if defined(__SSE2__)
    // Lane 0 weighs 1: 1 x weight is weight itself.
    const __m128 factors = _mm_move_ss(Channels(sample), _mm_set_ss(1.0f));
    sums_ = _mm_add_ps(sums_, _mm_mul_ps(factors, _mm_set1_ps(weight)));
#else
    sums_[0] += weight;
    sums_[1] += static_cast<float>(sample.red) * weight;
    sums_[2] += static_cast<float>(sample.green) * weight;
    sums_[3] += static_cast<float>(sample.blue) * weight;
#endif
  }

  float Alpha() const { return Lane(0); }
  float Red() const { return Lane(1); }
  float Green() const { return Lane(2); }
  float Blue() const { return Lane(3); }

 private:
#if defined(__SSE2__)
  // alpha, red, green, blue as four single-precision values.
  static __m128 Channels(const PF_Pixel& p) {
    int32_t bytes;
    std::memcpy(&bytes, &p, sizeof bytes);
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
  }
  static __m128 Channels(const PF_Pixel16& p) {
    int64_t words;
    std::memcpy(&words, &p, sizeof words);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_cvtsi64_si128(words), _mm_setzero_si128()));
  }
  static __m128 Channels(const PF_PixelFloat& p) {
    float values[4];
    std::memcpy(values, &p, sizeof values);
    return _mm_loadu_ps(values);
  }

  float Lane(int i) const {
    float lanes[4];
    _mm_storeu_ps(lanes, sums_);
    return lanes[i];
  }

  __m128 sums_ = _mm_setzero_ps();
#else
  float Lane(int i) const { return sums_[i]; }

  float sums_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
#endif
};
