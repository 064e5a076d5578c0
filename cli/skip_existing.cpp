/*
 * Drops from a frame plan the jobs whose output is already a regular file, and reports them in one
 * note. A single pass over the plan sorts positions into spans to keep and frame numbers to
 * mention; the plan is narrowed only after the pass, since the positions refer to the plan as it
 * was.
 */
#include "skip_existing.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "standard_error.h"

namespace cli {
namespace {

// The first few runs of skipped frames, as "1-4, 7, 9-12, ...": a long
// patchy rerun still gets a one-line note.
class FrameRuns {
 public:
  void Add(std::int32_t frame) {
    // Widened to 64 bits so that adding 1 to the largest frame number cannot overflow. Frames 1,
    // 2, 3, 7 become the runs 1-3 and 7. With eight runs held, a frame can still lengthen the last
    // one.
    if (!runs_.empty() && std::int64_t{runs_.back().last} + 1 == frame) {
      runs_.back().last = frame;
    } else if (runs_.size() < kMaxRuns) {
      runs_.push_back({frame, frame});
    } else {
      more_ = true;
    }
  }
  std::string Text() const {
    std::string text;
    for (const FrameRange& run : runs_) {
      text += (text.empty() ? "" : ", ") + std::to_string(run.first);
      if (run.last > run.first) text += "-" + std::to_string(run.last);
    }
    return more_ ? text + ", ..." : text;
  }

 private:
  static constexpr std::size_t kMaxRuns = 8;
  std::vector<FrameRange> runs_;
  bool more_ = false;
};

}  // namespace

void SkipExistingOutputs(FramePlan& plan) {
  std::vector<FramePlan::Span> remaining;
  FrameRuns skipped;
  std::size_t skippedCount = 0;
  const std::size_t count = plan.Count();
  for (std::size_t position = 0; position < count; ++position) {
    const FrameJob job = plan.Job(position);
    // Anything but a file (a directory, a broken link) is left to the writer to report.
    std::error_code error;
    // The overload with an error code does not throw: a path that cannot be examined counts as no
    // file, and its job stays.
    if (std::filesystem::is_regular_file(job.output, error)) {
      skipped.Add(job.frame);
      ++skippedCount;
    } else if (!remaining.empty() && remaining.back().end == position) {
      ++remaining.back().end;
    } else {
      remaining.push_back({position, position + 1});
    }
  }
  plan.Select(std::move(remaining));
  if (skippedCount == 0) return;
  if (plan.Count() == 0) {
    WriteStderr("solvane: note: every OUTPUT file exists already (frames " + skipped.Text() +
                "): nothing to render\n");
  } else {
    WriteStderr("solvane: note: skipping " + std::to_string(skippedCount) + " of " +
                std::to_string(count) + " frames whose OUTPUT file exists: " + skipped.Text() +
                "\n");
  }
}

}  // namespace cli
