// Image sequences: frame patterns in file names (shot.####.png, shot.%04d.exr)
// and the frames a render covers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// A file name as the command reads it: a run of '#' or a printf conversion
// %d, %4d or %04d stands for the frame number, and %# and %% stand for a '#'
// and a '%' that are part of the name.
class FramePattern {
 public:
  // A usage error for a name with more than one frame number.
  static FramePattern Parse(std::string_view name);
  // The name exactly as given: no frame number, no escapes.
  static FramePattern Literal(std::string_view name);

  bool HasFrame() const { return digits_.has_value(); }
  // The name with the frame number padded with zeros to the pattern's width;
  // the file name itself when it has no frame number.
  std::string PathOf(std::int32_t frame) const;
  // The name as given before the frame number, escapes as written.
  const std::string& Prefix() const { return givenPrefix_; }

 private:
  FramePattern(std::string prefix, std::string suffix, std::optional<int> digits,
               std::string givenPrefix)
      : prefix_(std::move(prefix)),
        suffix_(std::move(suffix)),
        digits_(digits),
        givenPrefix_(std::move(givenPrefix)) {}
  std::string prefix_, suffix_;  // without escapes
  std::optional<int> digits_;
  std::string givenPrefix_;
};

struct FrameRange {
  std::int32_t first, last;
};
// "FIRST-LAST" or a single frame "N"; frames may be negative ("-2-5").
FrameRange ParseFrameRange(std::string_view text);

// A video's frames, 0 to count - 1 (to the last the clock counts).
FrameRange AllFramesOf(std::int64_t count);
// A usage error when `range` holds frames the video `path` of `count`
// frames does not have.
void CheckVideoFrames(const FrameRange& range, const std::string& path, std::int64_t count);

struct FrameJob {
  std::int32_t frame;  // also the time handed to the module
  std::string input, output;
};

// One job per frame, made when asked for, so that a long range costs no
// memory. A pattern needs --frames; a still INPUT with a pattern OUTPUT
// renders the still at every frame; a video OUTPUT (out.mp4) takes every
// frame and has no frame number; another plain OUTPUT takes one frame (frame
// 0 unless --frames names another). Without --frames, an INPUT that exists
// under the name as given is that file, '#' and '%' and all. Usage errors
// say what is missing.
class FramePlan {
 public:
  // With `videoFrames`, INPUT is a video of that many frames, numbered
  // from 0: its name is taken as given, the plan covers every frame unless
  // --frames picks some, and a usage error names frames it does not have.
  FramePlan(const std::string& input, const std::string& output,
            const std::optional<FrameRange>& frames,
            std::optional<std::int64_t> videoFrames = std::nullopt);

  std::size_t Count() const {
    return static_cast<std::size_t>(std::int64_t{range_.last} - range_.first + 1);
  }
  // The job at `position`, 0 to Count() - 1, in the order of the frames.
  FrameJob Job(std::size_t position) const;

 private:
  FramePattern in_, out_;
  FrameRange range_;
};

}  // namespace cli
