// The two places an encoded image goes: memory (the preview's images) and
// the temporary file of a write.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "image_file.h"

namespace cli {

class MemorySink final : public ByteSink {
 public:
  void Write(const void* data, std::size_t size) override;
  void Seek(std::uint64_t offset) override { position_ = offset; }
  std::uint64_t Tell() const override { return position_; }
  std::size_t Read(void* data, std::size_t size) override;
  std::uint64_t Size() const override { return bytes_.size(); }

  std::vector<unsigned char>& Bytes() { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
  std::uint64_t position_ = 0;
};

// A stream of the caller's. The first write, seek or flush the system
// refuses is kept, and nothing is written after it: the writer goes on, and
// Flush tells.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}

  void Write(const void* data, std::size_t size) override;
  void Seek(std::uint64_t offset) override;
  std::uint64_t Tell() const override { return position_; }
  std::size_t Read(void* data, std::size_t size) override;
  std::uint64_t Size() const override { return size_; }

  // Writes out what the stream holds; false, with Error() giving the
  // system's reason, if it refused that or any write or seek before.
  bool Flush();
  std::string Error() const;

 private:
  void Check(bool done);

  std::FILE* file_;
  std::uint64_t position_ = 0, size_ = 0;
  int refusal_ = 0;
};

}  // namespace cli
