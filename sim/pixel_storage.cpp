/*
 * Owns one calloc block or, at size 0, a null pointer; copies duplicate the bytes, while moves
 * hand over the block and leave the source empty.
 */
#include "pixel_storage.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace sim {

PixelStorage::PixelStorage(std::size_t size) : size_(size) {
  if (size == 0) return;
  data_ = static_cast<std::byte*>(std::calloc(size, 1));
  if (!data_) throw std::bad_alloc();
}

PixelStorage::PixelStorage(const PixelStorage& other) : PixelStorage(other.size_) {
  if (size_ > 0) std::memcpy(data_, other.data_, size_);
}

PixelStorage& PixelStorage::operator=(const PixelStorage& other) {
  // The copy is made before the old block is freed, so a failed allocation leaves this object
  // unchanged.
  if (this != &other) *this = PixelStorage(other);
  return *this;
}

PixelStorage::PixelStorage(PixelStorage&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PixelStorage& PixelStorage::operator=(PixelStorage&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PixelStorage::~PixelStorage() { std::free(data_); }

}  // namespace sim
