// The decoder's budgets, set before each request: address space from the
// images it has open, CPU time from the request's image. The limits are soft
// ones, so that the next request may raise them again; a decoder past its
// CPU time ends by SIGXCPU, one past its address space fails to allocate.
#pragma once

#include <cstdint>

#include "image_file.h"

namespace cli::decoder {

class Limits {
 public:
  // Taken once the library is loaded: what its code and data already hold.
  Limits();

  // A request that parses a file of `fileBytes` whose image is not known
  // yet.
  void ForOpening(std::uint64_t fileBytes);
  // A read of `header`'s pixels, with `openBytes` held by every open image.
  void ForReading(const ImageHeader& header, std::uint64_t openBytes);
  // Whether the address space of the last request was cut short by the
  // command's own limit (ulimit -v): running out of it is then the
  // machine's lack of memory, not the file's excess.
  bool CutByTheCommandsLimit() const { return cut_; }

  // What an open image may take beyond the opening's: twice its samples as
  // float, the reader's band and the library's own copy.
  static std::uint64_t ImageBytes(const ImageHeader& header);

 private:
  void LimitAddressSpace(double bytes);

  std::uint64_t baseBytes_;
  bool cut_ = false;
};

}  // namespace cli::decoder
