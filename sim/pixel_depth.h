// The three depths of a world and the pixel type of each, in one place: a
// depth names its pixel type, a pixel type its depth, and WithPixelType runs
// code written once for the pixel type of a depth known only at run time.
#pragma once

#include <type_traits>

#include "AE_Effect.h"

namespace sim {

enum class Depth { k8, k16, kFloat };

template <typename Pixel>
inline constexpr bool kIsPixel =
    std::is_same_v<Pixel, PF_Pixel> || std::is_same_v<Pixel, PF_Pixel16> ||
    std::is_same_v<Pixel, PF_PixelFloat>;

template <typename Pixel>
requires kIsPixel<Pixel>
inline constexpr Depth kDepthOf = std::is_same_v<Pixel, PF_Pixel>     ? Depth::k8
                                  : std::is_same_v<Pixel, PF_Pixel16> ? Depth::k16
                                                                      : Depth::kFloat;

// Calls f(std::type_identity<Pixel>{}) for the pixel type of `depth` and
// returns what it returns.
template <typename F>
decltype(auto) WithPixelType(Depth depth, F&& f) {
  switch (depth) {
    case Depth::k8:
      return f(std::type_identity<PF_Pixel>{});
    case Depth::k16:
      return f(std::type_identity<PF_Pixel16>{});
    case Depth::kFloat:
      break;
  }
  return f(std::type_identity<PF_PixelFloat>{});
}

}  // namespace sim
