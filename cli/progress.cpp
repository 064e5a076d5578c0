#include "progress.h"

#include <fcntl.h>
#include <unistd.h>

namespace cli {

Progress::Progress(std::size_t frameCount, bool evenOffTerminal) : frameCount_(frameCount) {
  terminal_ = isatty(STDERR_FILENO) == 1;
  if (terminal_ || evenOffTerminal) stream_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
}

Progress::~Progress() {
  if (stream_ < 0) return;
  if (terminal_) Show("");
  close(stream_);
}

void Progress::StartFrame(std::size_t position, std::int32_t frame) {
  frameText_ = "solvane: frame " + std::to_string(frame);
  if (frameCount_ > 1) {
    frameText_ += " (" + std::to_string(position + 1) + " of " + std::to_string(frameCount_) + ")";
  }
  tenthsShown_ = -1;
  Show(frameText_);
}

void Progress::Rows(A_long done, A_long total) {
  if (total <= 0) return;
  // A log takes a line per tenth of the rows, a terminal every report.
  const auto tenths = static_cast<A_long>(static_cast<std::int64_t>(done) * 10 / total);
  if (!terminal_ && tenths == tenthsShown_) return;
  tenthsShown_ = tenths;
  Show(frameText_ + ", rows " + std::to_string(done) + " of " + std::to_string(total));
}

void Progress::Show(const std::string& text) {
  if (stream_ < 0) return;
  // On a terminal, carriage return and erase to the end of the line: the
  // text replaces the last.
  const std::string line = terminal_ ? "\r\033[K" + text : text + "\n";
  for (std::size_t written = 0; written < line.size();) {
    const ssize_t n = write(stream_, line.data() + written, line.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace cli
