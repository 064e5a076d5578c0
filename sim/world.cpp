/*
 * Owns the pixel memory behind PF_EffectWorld records and keeps one process-wide map from a
 * record's address to its depth, so that code holding only a record pointer can learn its pixel
 * type. Each constructor and assignment defined here ends in Wire, which points the record at the
 * object's own storage and registers its address; the destructor removes that address. Since the
 * key is an address, a copied or moved World needs an entry of its own.
 */
#include "world.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "host_records.h"
#include "rows.h"

namespace sim {
namespace {

// Worlds are made and dropped rarely and looked up once per frame, so one
// lock over the whole process is enough.
struct Registry {
  std::mutex mutex;
  // Keys are compared as addresses and not dereferenced, so an entry left behind would lend its
  // depth to whatever record is later placed there.
  std::unordered_map<const PF_EffectWorld*, Depth> depths;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

std::optional<Depth> DepthOfWorld(const PF_EffectWorld* world) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.depths.find(world);
  if (found == registry.depths.end()) return std::nullopt;
  return found->second;
}

void RegisterWorld(const PF_EffectWorld* world, Depth depth) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // Registering an address again replaces its depth, which Wire relies on when an assignment
  // changes a World's depth.
  registry.depths[world] = depth;
}

void UnregisterWorld(const PF_EffectWorld* world) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // Erasing an unknown address does nothing, as happens when a default-constructed World that was
  // never wired is destroyed.
  registry.depths.erase(world);
}

PF_PixelFormat PixelFormatOf(Depth depth) {
  switch (depth) {
    case Depth::k8:
      return PF_PixelFormat_ARGB32;
    case Depth::k16:
      return PF_PixelFormat_ARGB64;
    case Depth::kFloat:
      return PF_PixelFormat_ARGB128;
  }
  return PF_PixelFormat_INVALID;
}

std::size_t PixelBytes(Depth depth) {
  return WithPixelType(depth, [](auto pixel) { return sizeof(typename decltype(pixel)::type); });
}

World::World(A_long width, A_long height, Depth depth, A_long originX, A_long originY)
    : depth_(depth) {
  if (width < 0 || height < 0) throw std::invalid_argument("sim::World: negative size");
  // Kept in 64 bits so the products below do not overflow. A float pixel takes 16 bytes, so the
  // widest row is 2147483647 / 16 = 134217727 pixels.
  const auto pixelBytes = static_cast<std::int64_t>(PixelBytes(depth));
  // Row bytes must fit the record's 32-bit field.
  if (width > std::numeric_limits<A_long>::max() / pixelBytes) {
    throw std::length_error("sim::World: rows too wide");
  }
  const std::int64_t rowBytes = width * pixelBytes;
  if (height > 0 && rowBytes > std::numeric_limits<std::int64_t>::max() / height) {
    throw std::length_error("sim::World: too large");
  }
  bytes_ = PixelStorage(static_cast<std::size_t>(rowBytes * height));
  world_.width = width;
  world_.height = height;
  world_.rowbytes = static_cast<A_long>(rowBytes);
  world_.origin_x = originX;
  world_.origin_y = originY;
  world_.world_flags = depth == Depth::k16 ? PF_WorldFlag_DEEP : 0;
  PoisonWorldExtras(world_);
  Wire();
}

World::World(const World& other)
    : depth_(other.depth_), bytes_(other.bytes_), world_(other.world_) {
  // Until this call the copied record still points at the source's pixels.
  Wire();
}

World& World::operator=(const World& other) {
  if (this != &other) {
    depth_ = other.depth_;
    bytes_ = other.bytes_;
    world_ = other.world_;
    Wire();
  }
  return *this;
}

World::World(World&& other) noexcept
    : depth_(other.depth_), bytes_(std::move(other.bytes_)), world_(other.world_) {
  // Zeroing the size makes At throw for any position in the moved-from World.
  other.world_ = {};
  other.Wire();
  Wire();
}

World& World::operator=(World&& other) noexcept {
  // Without this test a self-move would zero its own record.
  if (this != &other) {
    depth_ = other.depth_;
    bytes_ = std::move(other.bytes_);
    world_ = other.world_;
    other.world_ = {};
    other.Wire();
    Wire();
  }
  return *this;
}

World::~World() { UnregisterWorld(&world_); }

void World::Wire() {
  // A null pointer tells users of the record, such as Fill, that there are no pixels.
  world_.data = bytes_.empty() ? nullptr : reinterpret_cast<PF_PixelPtr>(bytes_.data());
  RegisterWorld(&world_, depth_);
}

template <typename Pixel>
Pixel& World::At(A_long x, A_long y) {
  if (kDepthOf<Pixel> != depth_) throw std::out_of_range("sim::World::At: wrong depth");
  if (x < 0 || y < 0 || x >= world_.width || y >= world_.height) {
    throw std::out_of_range("sim::World::At: outside the world");
  }
  return RowOf<Pixel>(world_, y)[x];
}

template <typename Pixel>
const Pixel& World::At(A_long x, A_long y) const {
  return const_cast<World*>(this)->At<Pixel>(x, y);
}

// The templates are defined in this file, so callers elsewhere link only against the pixel types
// instantiated here.
template PF_Pixel& World::At<PF_Pixel>(A_long, A_long);
template PF_Pixel16& World::At<PF_Pixel16>(A_long, A_long);
template PF_PixelFloat& World::At<PF_PixelFloat>(A_long, A_long);
template const PF_Pixel& World::At<PF_Pixel>(A_long, A_long) const;
template const PF_Pixel16& World::At<PF_Pixel16>(A_long, A_long) const;
template const PF_PixelFloat& World::At<PF_PixelFloat>(A_long, A_long) const;

}  // namespace sim
