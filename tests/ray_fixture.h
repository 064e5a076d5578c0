// Host records and tiny images for the ray renderer's tests.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "ray_context.h"
#include "samplers.h"

// The one host record the kernels read: in_data with a square root.
struct TestHost {
  PF_UtilCallbacks utils{};
  PF_InData inData{};
  TestHost() {
    utils.ansi.sqrt = sim::SquareRoot;
    inData.utils = &utils;
  }
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;
};

// Our host's sampler of each depth.
template <typename Pixel>
constexpr SubpixelSampler<Pixel> kHostSampler = nullptr;
template <>
constexpr SubpixelSampler<PF_Pixel> kHostSampler<PF_Pixel> = sim::subpixel_sample;
template <>
constexpr SubpixelSampler<PF_Pixel16> kHostSampler<PF_Pixel16> = sim::subpixel_sample16;
template <>
constexpr SubpixelSampler<PF_PixelFloat> kHostSampler<PF_PixelFloat> = sim::subpixel_sample_float;

// An image lent to the samplers as a PF_EffectWorld. `padding` extra pixels
// end every row, so that row addressing must go through rowbytes.
template <typename Pixel>
class TestImage {
 public:
  TestImage(A_long width, A_long height, A_long padding = 0)
      : stride_(width + padding), pixels_(static_cast<size_t>(stride_) * height) {
    world_.data = reinterpret_cast<PF_Pixel*>(pixels_.data());
    world_.rowbytes = static_cast<A_long>(stride_ * sizeof(Pixel));
    world_.width = width;
    world_.height = height;
  }
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;

  Pixel& At(A_long x, A_long y) { return pixels_[static_cast<size_t>(y) * stride_ + x]; }
  void Fill(const Pixel& value) {
    for (A_long y = 0; y < world_.height; ++y)
      for (A_long x = 0; x < world_.width; ++x) At(x, y) = value;
  }
  const PF_EffectWorld* world() const { return &world_; }

 private:
  A_long stride_;
  std::vector<Pixel> pixels_;
  PF_EffectWorld world_{};
};

// Equal channel by channel; two NaNs count as equal.
template <typename Pixel>
bool SamePixel(const Pixel& a, const Pixel& b) {
  auto same = [](auto x, auto y) {
    if constexpr (std::is_floating_point_v<decltype(x)>) {
      if (std::isnan(x) && std::isnan(y)) return true;
    }
    return x == y;
  };
  return same(a.alpha, b.alpha) && same(a.red, b.red) && same(a.green, b.green) &&
         same(a.blue, b.blue);
}

template <typename Pixel>
std::string Describe(const Pixel& p) {
  if constexpr (std::is_floating_point_v<decltype(p.alpha)>) {
    char text[128];
    std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g, %.9g)", p.alpha, p.red, p.green, p.blue);
    return text;
  } else {
    return "(" + std::to_string(p.alpha) + ", " + std::to_string(p.red) + ", " +
           std::to_string(p.green) + ", " + std::to_string(p.blue) + ")";
  }
}
