/*
 * Keeps an encoder's output at a movable position, in a growing vector or in a C stream, and lets
 * it be read back. Writes and reads start at the position and advance it. In the stream sink Check
 * turns a failed call into a kept error number, after which the stream is left alone while the
 * position still moves.
 */
#include "byte_sinks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

namespace cli {

void MemorySink::Write(const void* data, std::size_t size) {
  if (size == 0) return;
  const std::uint64_t end = position_ + size;
  // With 10 bytes held and the position at 8, writing 4 gives an end of 12: two bytes are
  // overwritten and two added. A gap left by seeking past the end is filled with zeros.
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + position_, data, size);
  position_ = end;
}

std::size_t MemorySink::Read(void* data, std::size_t size) {
  if (position_ >= bytes_.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(size, bytes_.size() - position_);
  std::memcpy(data, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

void FileSink::Write(const void* data, std::size_t size) {
  if (refusal_ == 0) Check(std::fwrite(data, 1, size, file_) == size);
  // Counted even after a refusal, so that the offsets a writer takes from Tell stay consistent
  // until Flush reports the error.
  position_ += size;
  size_ = std::max(size_, position_);
}

void FileSink::Seek(std::uint64_t offset) {
  if (refusal_ == 0) {
    Check(offset <= static_cast<std::uint64_t>(std::numeric_limits<long>::max()) &&
          std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0);
  }
  position_ = offset;
}

std::size_t FileSink::Read(void* data, std::size_t size) {
  if (refusal_ != 0) return 0;
  // A stream switching from writing to reading must be positioned first.
  if (std::fseek(file_, static_cast<long>(position_), SEEK_SET) != 0) return 0;
  const std::size_t n = std::fread(data, 1, size, file_);
  position_ += n;
  // Going back from reading to writing needs positioning too. Failing here counts as a refusal,
  // since later writes would land in the wrong place.
  if (std::fseek(file_, static_cast<long>(position_), SEEK_SET) != 0) Check(false);
  return n;
}

bool FileSink::Flush() {
  if (refusal_ == 0) Check(std::fflush(file_) == 0);
  return refusal_ == 0;
}

std::string FileSink::Error() const {
  return std::error_code(refusal_, std::generic_category()).message();
}

// The stream's error flag marks a refusal, with errno set by the call that
// met it.
void FileSink::Check(bool done) {
  if (!done || std::ferror(file_)) refusal_ = errno != 0 ? errno : EIO;
}

}  // namespace cli
