// Keeps the image library's codecs from printing to stderr: libpng writes its
// warnings and errors there itself, while the library reports them to us as
// well. While any QuietStderr lives, stderr goes to /dev/null; the command's
// own messages wait for it; progress writes to a terminal of its own.
#pragma once

#include <string>

namespace cli {

class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
};

// Writes the text to stderr once no QuietStderr lives.
void WriteStderr(const std::string& text);

}  // namespace cli
