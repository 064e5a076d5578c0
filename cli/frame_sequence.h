// Image sequences: frame patterns in file names (shot.####.png, shot.%04d.exr)
// and the frames a render covers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class FramePattern {
 public:
  // Empty for a path without a frame number; a usage error for a path with
  // more than one.
  static std::optional<FramePattern> Parse(std::string_view path);
  // The frame number padded with zeros to the pattern's width.
  std::string PathOf(std::int32_t frame) const;
  // The path before the frame number.
  const std::string& Prefix() const { return prefix_; }

 private:
  FramePattern(std::string prefix, std::string suffix, int digits)
      : prefix_(std::move(prefix)), suffix_(std::move(suffix)), digits_(digits) {}
  std::string prefix_, suffix_;
  int digits_;
};

struct FrameRange {
  std::int32_t first, last;
};
// "FIRST-LAST" or a single frame "N"; frames may be negative ("-2-5").
FrameRange ParseFrameRange(std::string_view text);

struct FrameJob {
  std::int32_t frame;  // also the time handed to the module
  std::string input, output;
};

// One job per frame, made when asked for, so that a long range costs no
// memory. A pattern needs --frames; a still INPUT with a pattern OUTPUT
// renders the still at every frame; a plain OUTPUT takes one frame (frame 0
// unless --frames names another). Usage errors say what is missing.
class FramePlan {
 public:
  FramePlan(const std::string& input, const std::string& output,
            const std::optional<FrameRange>& frames);

  // The jobs planned, or those selected.
  std::size_t Count() const;
  FrameJob Job(std::size_t position) const;

  // Positions [begin, end) of the whole plan, in order and apart.
  struct Span {
    std::size_t begin, end;
  };
  // Keeps only the jobs of `spans`: one span per run of frames, so that a
  // long range costs memory only for its gaps.
  void Select(std::vector<Span> spans);

 private:
  std::size_t PlannedCount() const {
    return static_cast<std::size_t>(std::int64_t{range_.last} - range_.first + 1);
  }
  FrameJob PlannedJob(std::size_t position) const;

  std::string input_, output_;
  std::optional<FramePattern> in_, out_;
  FrameRange range_;
  std::optional<std::vector<Span>> selected_;
  std::vector<std::size_t> selectedBefore_;  // jobs selected in the spans before each
};

}  // namespace cli
