#include "skip_existing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "quoted_text.h"
#include "standard_error.h"

namespace cli {
namespace {

struct OutputFile {
  bool finished;
  std::string again;  // why a file that exists is rendered again; empty when none exists
};

// Anything but a file (a directory, a broken link) is left to the writer to
// report. A file is finished when it has bytes and the command may read it:
// an empty one is what a full disk or another tool may leave.
OutputFile Examine(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {false, ""};
  if (status.st_size == 0) return {false, "it is empty"};
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) {
    return {false, "it cannot be read (" +
                       std::error_code(errno, std::generic_category()).message() + ")"};
  }
  close(descriptor);
  return {true, ""};
}

}  // namespace

bool FramesToRender::Renders(std::size_t position) const {
  return !skipExisting_ || !Examine(plan_.Job(position).output).finished;
}

std::size_t FramesToRender::From(std::size_t from) {
  if (!skipExisting_) return from;
  judged_ = std::max(judged_, from);
  for (; judged_ < plan_.Count(); ++judged_) {
    const FrameJob job = plan_.Job(judged_);
    const OutputFile output = Examine(job.output);
    if (!output.finished) {
      if (!output.again.empty()) {
        WriteStderr("solvane: note: OUTPUT " + QuotedPath(job.output) + " exists but " +
                    output.again + ": rendering frame " + std::to_string(job.frame) + " again\n");
      }
      return judged_++;
    }
    skipped_.Add(job.frame);
    ++skippedCount_;
  }
  return judged_;
}

void FramesToRender::NoteSkipped() const {
  if (skippedCount_ == 0) return;
  if (skippedCount_ == plan_.Count()) {
    WriteStderr("solvane: note: every OUTPUT file exists already (frames " + skipped_.Text() +
                "): nothing to render\n");
  } else {
    WriteStderr("solvane: note: skipped " + std::to_string(skippedCount_) + " of " +
                std::to_string(plan_.Count()) +
                " frames whose OUTPUT file exists: " + skipped_.Text() + "\n");
  }
}

void FramesToRender::FrameRuns::Add(std::int32_t frame) {
  constexpr std::size_t kMaxRuns = 8;
  if (!runs_.empty() && std::int64_t{runs_.back().last} + 1 == frame) {
    runs_.back().last = frame;
  } else if (runs_.size() < kMaxRuns) {
    runs_.push_back({frame, frame});
  } else {
    more_ = true;
  }
}

std::string FramesToRender::FrameRuns::Text() const {
  std::string text;
  for (const FrameRange& run : runs_) {
    text += (text.empty() ? "" : ", ") + std::to_string(run.first);
    if (run.last > run.first) text += "-" + std::to_string(run.last);
  }
  return more_ ? text + ", ..." : text;
}

}  // namespace cli
