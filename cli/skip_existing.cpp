#include "skip_existing.h"

#include <filesystem>
#include <string>

#include "quiet_stderr.h"

namespace cli {
namespace {

// Frames as runs "1-4, 7, 9-12", the first few runs only: a long patchy
// rerun still gets a one-line note.
std::string FrameRuns(const std::vector<std::int32_t>& frames) {
  constexpr std::size_t kMaxRuns = 8;
  std::string text;
  std::size_t runs = 0;
  for (std::size_t i = 0; i < frames.size();) {
    std::size_t end = i;
    while (end + 1 < frames.size() &&
           std::int64_t{frames[end + 1]} == std::int64_t{frames[end]} + 1) {
      ++end;
    }
    if (runs == kMaxRuns) return text + ", ...";
    text += (runs == 0 ? "" : ", ") + std::to_string(frames[i]);
    if (end > i) text += "-" + std::to_string(frames[end]);
    ++runs;
    i = end + 1;
  }
  return text;
}

}  // namespace

std::vector<FrameJob> SkipExistingOutputs(const std::vector<FrameJob>& jobs) {
  std::vector<FrameJob> remaining;
  std::vector<std::int32_t> skipped;
  for (const FrameJob& job : jobs) {
    // Anything but a file (a directory, a broken link) is left to the writer to report.
    std::error_code error;
    if (std::filesystem::is_regular_file(job.output, error)) {
      skipped.push_back(job.frame);
    } else {
      remaining.push_back(job);
    }
  }
  if (skipped.empty()) return remaining;
  const std::string frames = FrameRuns(skipped);
  if (remaining.empty()) {
    WriteStderr("solvane: note: every OUTPUT file exists already (frames " + frames +
                "): nothing to render\n");
  } else {
    WriteStderr("solvane: note: skipping " + std::to_string(skipped.size()) + " of " +
                std::to_string(jobs.size()) + " frames whose OUTPUT file exists: " + frames + "\n");
  }
  return remaining;
}

}  // namespace cli
