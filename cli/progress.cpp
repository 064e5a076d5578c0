#include "progress.h"

#include <fcntl.h>
#include <unistd.h>

namespace cli {

Progress::Progress(std::size_t frameCount) : frameCount_(frameCount) {
  if (isatty(STDERR_FILENO) == 1) terminal_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
}

Progress::~Progress() {
  if (terminal_ < 0) return;
  Show("");
  close(terminal_);
}

void Progress::StartFrame(std::size_t position, std::int32_t frame) {
  frameText_ = "solvane: frame " + std::to_string(frame);
  if (frameCount_ > 1) {
    frameText_ += " (" + std::to_string(position + 1) + " of " + std::to_string(frameCount_) + ")";
  }
  Show(frameText_);
}

void Progress::Rows(A_long done, A_long total) {
  if (total <= 0) return;
  Show(frameText_ + ", rows " + std::to_string(done) + " of " + std::to_string(total));
}

void Progress::Show(const std::string& text) {
  if (terminal_ < 0) return;
  // Carriage return and erase to the end of the line: the text replaces the last.
  const std::string line = "\r\033[K" + text;
  for (std::size_t written = 0; written < line.size();) {
    const ssize_t n = write(terminal_, line.data() + written, line.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace cli
