/*
 * Keeps the first libtiff error of a file in a fixed buffer and drops its warnings. The
 * constructor gives libtiff this object's address, so the object must stay where it is while the
 * file is open.
 */
#include "formats/tiff_messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace cli {

TiffMessages::TiffMessages() : options_(TIFFOpenOptionsAlloc()) {
  if (!options_) throw std::bad_alloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options_, &KeepError, this);
  TIFFOpenOptionsSetWarningHandlerExtR(options_, &DropWarning, this);
}

TiffMessages::~TiffMessages() { TIFFOpenOptionsFree(options_); }

// Returning 1 tells libtiff the message is handled, so that its default
// handler prints nothing.
int TiffMessages::KeepError(TIFF*, void* messages, const char* module, const char* format,
                            va_list arguments) {
  auto& self = *static_cast<TiffMessages*>(messages);
  if (self.HasError()) return 1;
  std::size_t at = 0;
  if (module && module[0] != '\0') {
    const int n = std::snprintf(self.error_, sizeof(self.error_) - 1, "%s: ", module);
    // snprintf returns the length it wanted, so a long module name is held to 510, where its
    // terminator sits.
    at = std::min<std::size_t>(n > 0 ? static_cast<std::size_t>(n) : 0, sizeof(self.error_) - 2);
  }
  std::vsnprintf(self.error_ + at, sizeof(self.error_) - at, format, arguments);
  if (!self.HasError()) std::snprintf(self.error_, sizeof(self.error_), "libtiff failed");
  return 1;
}

}  // namespace cli
