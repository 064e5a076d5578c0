// Progress of a long render on the terminal: the frame and the rows done
// within it, as the host's iterators report them. Silent when stderr is not
// a terminal, so that scripts and logs see only errors.
#pragma once

#include <cstdint>
#include <string>

#include "AE_Effect.h"

namespace cli {

class Progress {
 public:
  // Takes its own handle on stderr's terminal, so that it keeps showing while
  // the image codecs are kept quiet; made before any image is read.
  explicit Progress(std::size_t frameCount);
  ~Progress();  // clears the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void StartFrame(std::size_t position, std::int32_t frame);
  // `done` of `total` from the iterator's progress arguments.
  void Rows(A_long done, A_long total);

 private:
  void Show(const std::string& text);

  int terminal_ = -1;  // -1: stderr is no terminal
  std::size_t frameCount_;
  std::string frameText_;
};

}  // namespace cli
