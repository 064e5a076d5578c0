// Pixels of the command's pictures in tests of compositing and the
// threshold: made from numbers at any depth, and compared bit for bit.
#pragma once

#include <cstring>
#include <type_traits>

#include "sample_conversion.h"
#include "world.h"

namespace picture_test {

// A pixel of any depth from channels given as numbers 0..1 (alpha first).
template <typename Pixel>
Pixel Make(double a, double r, double g, double b) {
  using Channel = decltype(Pixel::red);
  const auto c = [](double v) {
    if constexpr (std::is_same_v<Channel, float>) {
      return static_cast<float>(v);
    } else {
      return cli::Quantize<Channel>(v, cli::OpaqueAlpha<Channel>());
    }
  };
  Pixel p;
  p.alpha = c(a), p.red = c(r), p.green = c(g), p.blue = c(b);
  return p;
}

template <typename Pixel>
bool SamePixel(const Pixel& a, const Pixel& b) {
  return std::memcmp(&a, &b, sizeof(Pixel)) == 0;
}

}  // namespace picture_test
