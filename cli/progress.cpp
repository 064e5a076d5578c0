#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace cli {

Progress::Progress(std::size_t frameCount)
    : enabled_(isatty(STDERR_FILENO) == 1), frameCount_(frameCount) {}

Progress::~Progress() {
  if (enabled_) Show("");
}

void Progress::StartFrame(std::size_t position, std::int32_t frame) {
  frameText_ = "solvane: frame " + std::to_string(frame);
  if (frameCount_ > 1) {
    frameText_ += " (" + std::to_string(position + 1) + " of " + std::to_string(frameCount_) + ")";
  }
  if (enabled_) Show(frameText_);
}

void Progress::Rows(A_long done, A_long total) {
  if (!enabled_ || total <= 0) return;
  Show(frameText_ + ", rows " + std::to_string(done) + " of " + std::to_string(total));
}

void Progress::Show(const std::string& text) {
  // Carriage return and erase to the end of the line: the text replaces the last.
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
}

}  // namespace cli
