// The zeroed bytes of a world's pixels, from calloc: a frame the allocator
// maps on its own comes from the system already zeroed, page by page as the
// render's threads first write it, where clearing it when the world is made
// kept every render thread waiting on one.
#pragma once

#include <cstddef>

namespace sim {

class PixelStorage {
 public:
  PixelStorage() = default;
  // `size` zero bytes; throws std::bad_alloc when there is no room.
  explicit PixelStorage(std::size_t size);
  PixelStorage(const PixelStorage& other);
  PixelStorage& operator=(const PixelStorage& other);
  PixelStorage(PixelStorage&& other) noexcept;
  PixelStorage& operator=(PixelStorage&& other) noexcept;
  ~PixelStorage();

  std::byte* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace sim
