// Image buffers our host owns and lends to the effect as PF_EffectWorld.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "AE_Effect.h"
#include "AE_EffectPixelFormat.h"
#include "pixel_depth.h"
#include "pixel_storage.h"

namespace sim {

PF_PixelFormat PixelFormatOf(Depth depth);
std::size_t PixelBytes(Depth depth);

// The depth of a world our host lent out: a live World's get(), or a record
// registered with RegisterWorld. Empty for any other record. Thread-safe.
std::optional<Depth> DepthOfWorld(const PF_EffectWorld* world);
// For world records the host copies out of a World (e.g. a layer parameter's
// u.ld); the caller unregisters before the record goes away.
void RegisterWorld(const PF_EffectWorld* world, Depth depth);
void UnregisterWorld(const PF_EffectWorld* world);

// ARGB pixels with straight alpha, rows of `width` pixels, cleared to 0 when
// made. The world's `origin_x`/`origin_y` place it in the layer's pixel grid.
// `world_flags` carries PF_WorldFlag_DEEP for 16-bit worlds, as a host sets it.
// A negative size throws std::invalid_argument, one too large to address
// std::length_error.
class World {
 public:
  World() = default;
  World(A_long width, A_long height, Depth depth, A_long originX = 0, A_long originY = 0);
  World(const World& other);
  World& operator=(const World& other);
  // Takes the pixels without copying them; `other` is left empty.
  World(World&& other) noexcept;
  World& operator=(World&& other) noexcept;
  ~World();

  PF_EffectWorld* get() { return &world_; }
  const PF_EffectWorld* get() const { return &world_; }
  Depth depth() const { return depth_; }
  A_long width() const { return world_.width; }
  A_long height() const { return world_.height; }

  // Pixel must match the depth: PF_Pixel, PF_Pixel16 or PF_PixelFloat. A
  // mismatch or a position outside the world throws std::out_of_range.
  template <typename Pixel>
  Pixel& At(A_long x, A_long y);
  template <typename Pixel>
  const Pixel& At(A_long x, A_long y) const;

  std::span<const std::byte> Bytes() const { return {bytes_.data(), bytes_.size()}; }
  std::span<std::byte> Bytes() { return {bytes_.data(), bytes_.size()}; }

 private:
  void Wire();

  Depth depth_ = Depth::k8;
  PixelStorage bytes_;
  PF_EffectWorld world_{};
};

}  // namespace sim
