// Progress of a long render: the frame and the rows done within it, as the
// host's iterators report them. On a terminal one line is rewritten; else,
// when asked for, lines for logs (each frame, and each tenth of its rows).
// Otherwise silent when stderr is no terminal, so that scripts see only
// errors.
#pragma once

#include <cstdint>
#include <string>

#include "AE_Effect.h"

namespace cli {

class Progress {
 public:
  // Shown on a terminal, and elsewhere when `evenOffTerminal`.
  Progress(std::size_t frameCount, bool evenOffTerminal);
  ~Progress();  // clears the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void StartFrame(std::size_t position, std::int32_t frame);
  // `done` of `total` from the iterator's progress arguments.
  void Rows(A_long done, A_long total);

 private:
  void Show(const std::string& text);

  bool shown_;
  bool terminal_;
  std::size_t frameCount_;
  std::string frameText_;
  A_long tenthsShown_ = -1;
};

}  // namespace cli
