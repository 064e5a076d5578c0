// libtiff's errors for one open file, kept for the caller rather than
// printed: the handlers are the file's own, so files opened on other threads
// keep theirs apart.
#pragma once

#include <tiffio.h>

#include <string>

namespace cli {

class TiffMessages {
 public:
  TiffMessages();
  ~TiffMessages();
  TiffMessages(const TiffMessages&) = delete;
  TiffMessages& operator=(const TiffMessages&) = delete;

  // For TIFFOpenExt and TIFFClientOpenExt; the messages must outlive the file.
  TIFFOpenOptions* Options() const { return options_; }

  // The first error since the last Clear, empty for none.
  std::string Error() const { return error_; }
  bool HasError() const { return error_[0] != '\0'; }
  void Clear() { error_[0] = '\0'; }

 private:
  static int KeepError(TIFF*, void* messages, const char* module, const char* format,
                       va_list arguments);
  static int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

  TIFFOpenOptions* options_;
  // Fixed, so that the handler, called from C, never allocates or throws.
  char error_[512] = {};
};

}  // namespace cli
