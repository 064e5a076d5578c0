/*
 * Formats the progress text of a render and decides when to show it. StartFrame must come before
 * Rows, which appends its counts to the frame's text.
 */
#include "progress.h"

#include "standard_error.h"

namespace cli {

Progress::Progress(std::size_t frameCount, bool evenOffTerminal)
    : shown_(StderrIsTerminal() || evenOffTerminal),
      terminal_(StderrIsTerminal()),
      frameCount_(frameCount) {}

Progress::~Progress() {
  if (shown_) ClearProgress();
}

void Progress::StartFrame(std::size_t position, std::int32_t frame) {
  frameText_ = "solvane: frame " + std::to_string(frame);
  if (frameCount_ > 1) {
    frameText_ += " (" + std::to_string(position + 1) + " of " + std::to_string(frameCount_) + ")";
  }
  // No tenth equals -1, so a log shows the first report of each frame.
  tenthsShown_ = -1;
  Show(frameText_);
}

void Progress::Rows(A_long done, A_long total) {
  // Also keeps the division below from dividing by zero. With 250 of 1000 rows done, the tenth is
  // 2.
  if (total <= 0) return;
  // A log takes a line per tenth of the rows, a terminal every report.
  const auto tenths = static_cast<A_long>(static_cast<std::int64_t>(done) * 10 / total);
  if (!terminal_ && tenths == tenthsShown_) return;
  tenthsShown_ = tenths;
  Show(frameText_ + ", rows " + std::to_string(done) + " of " + std::to_string(total));
}

void Progress::Show(const std::string& text) {
  if (shown_) ShowProgress(text);
}

}  // namespace cli
