// Row addressing of a world: row y starts y x rowbytes bytes from `data`
// (rowbytes may be negative, as in a bottom-up buffer).
#pragma once

#include <cstddef>

#include "AE_Effect.h"

namespace sim {

template <typename Pixel>
Pixel* RowOf(const PF_EffectWorld& world, A_long y) {
  return reinterpret_cast<Pixel*>(reinterpret_cast<char*>(world.data) +
                                  static_cast<std::ptrdiff_t>(y) * world.rowbytes);
}

}  // namespace sim
