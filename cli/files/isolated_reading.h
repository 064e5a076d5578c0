// OpenImageIO's reading of a file, done in the decoder process: the
// command's side of it behind the image file interface. A file that ends
// the decoder fails with why (its time or CPU limit, a signal from outside,
// else "the image library failed on this file"); the next file is read by a
// fresh decoder.
#pragma once

#include <filesystem>
#include <new>
#include <string>

#include "decoder_channel.h"
#include "image_file.h"

namespace cli {

// What a decoder that ended on the file leaves as its reader's error when
// it ended by itself, the library having failed.
extern const char* const kDecoderFailed;

// Whether the reader of the format the file's name gives takes it; a
// failure when the decoder cannot tell.
sim::Result<bool> IsolatedReadsAsNamed(const std::string& path);
// A failure when the library cannot open the file.
ReaderResult OpenIsolated(const std::string& path);

namespace decoder {

// The decoder works in a directory of its own, so it is given the path from
// the root; the library's words name the file as the command was given it.
struct Paths {
  explicit Paths(const std::string& given) : given(given) {
    std::error_code error;
    absolute = std::filesystem::absolute(given, error).string();
    if (error) absolute = given;
  }
  std::string InGivenWords(std::string text) const {
    if (absolute == given) return text;
    for (std::size_t at = text.find(absolute); at != std::string::npos;
         at = text.find(absolute, at + given.size())) {
      text.replace(at, absolute.size(), given);
    }
    return text;
  }
  std::string given, absolute;
};

// The reply of a request that may fail: done, else the library's words.
class Reply {
 public:
  // False when the reply is none the decoder can give.
  bool Read(Channel& channel) {
    std::uint8_t outcome = 0;
    if (!channel.Get(outcome)) return false;
    if (outcome == static_cast<std::uint8_t>(Outcome::kOutOfMemory)) {
      throw std::bad_alloc();
    }
    succeeded_ = outcome == static_cast<std::uint8_t>(Outcome::kDone);
    return succeeded_ ||
           (outcome == static_cast<std::uint8_t>(Outcome::kFailed) && channel.GetText(why_));
  }
  bool Succeeded() const { return succeeded_; }
  const std::string& Error() const { return why_; }

 private:
  bool succeeded_ = false;
  std::string why_;
};

}  // namespace decoder
}  // namespace cli
