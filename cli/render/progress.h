// Progress of a long render: the frame and the rows done within it, as the
// host's iterators report them, with the share of the whole render done,
// frames per second, the time elapsed and the time left. On a terminal one
// line is rewritten; else, when asked for, lines for logs: one as each frame
// is rendered, and one at most every ten seconds within a long frame.
// Otherwise silent when stderr is no terminal, so that scripts see only
// errors.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "AE_Effect.h"

namespace cli {

// Where the lines go and what time it is: standard error and the steady
// clock for the command.
struct ProgressOutput {
  bool terminal;                               // one line rewritten, else lines for a log
  std::function<void(std::string_view)> show;  // a line; nullptr: nothing is shown
  std::function<void()> clear;                 // the line on a terminal, at the end
  std::function<double()> seconds;             // a clock that never goes back
};

class Progress {
 public:
  // On standard error: shown on a terminal, and elsewhere when
  // `evenOffTerminal`.
  Progress(std::size_t frameCount, bool evenOffTerminal);
  Progress(std::size_t frameCount, ProgressOutput output);
  ~Progress();  // clears the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void StartFrame(std::size_t position, std::int32_t frame);
  // `done` of `total` from the iterator's progress arguments.
  void Rows(A_long done, A_long total);
  // The frame is rendered (its file may still be being written).
  void EndFrame();

 private:
  // "solvane: frame 12 (12 of 48)" and what is given after it, then the
  // figures: "25%, 5.8 frames/s, 0:02 elapsed, about 0:06 left".
  void Show(const std::string& after);

  ProgressOutput output_;
  std::size_t frameCount_;
  double start_;
  std::string frameText_;
  std::size_t framesDone_ = 0;      // positions of the range behind the current frame
  std::size_t framesRendered_ = 0;  // of them, those this run rendered
  double frameShare_ = 0.0;         // of the current frame's rows done
  double lastLine_;                 // when a log's last line was written
};

}  // namespace cli
