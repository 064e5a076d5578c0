/*
 * Finds the frame number pattern in a path, parses frame ranges and maps job positions to frames
 * and file names. FramePlan parses both paths and rejects unusable combinations on construction;
 * Job then computes each job from its position. Once Select has been called, Count and Job number
 * only the selected jobs, and Job translates a position back to one in the whole plan.
 */
#include "frame_sequence.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "command_error.h"
#include "numbers.h"

namespace cli {
namespace {

// The pattern's place in the path, [begin, end), and its least width; 0 means no padding, as for
// %d.
struct Token {
  std::size_t begin, end;
  int digits;
};

// A run of '#' or a printf conversion %d, %4d or %04d.
std::optional<Token> TokenAt(std::string_view path, std::size_t at) {
  if (path[at] == '#') {
    std::size_t end = at;
    while (end < path.size() && path[end] == '#') ++end;
    return Token{at, end, static_cast<int>(end - at)};
  }
  if (path[at] != '%') return std::nullopt;
  std::size_t end = at + 1;
  while (end < path.size() && path[end] >= '0' && path[end] <= '9') ++end;
  // The limit leaves room for three width digits: %123d is a pattern, %1234d is ordinary text.
  if (end >= path.size() || path[end] != 'd' || end - at > 4) return std::nullopt;
  const int digits =
      end > at + 1 ? std::atoi(std::string(path.substr(at + 1, end - at - 1)).c_str()) : 0;
  return Token{at, end + 1, digits};
}

}  // namespace

std::optional<FramePattern> FramePattern::Parse(std::string_view path) {
  std::optional<Token> found;
  for (std::size_t at = 0; at < path.size();) {
    const std::optional<Token> token = TokenAt(path, at);
    if (!token) {
      ++at;
      continue;
    }
    if (found) {
      throw UsageError("'" + std::string(path) + "' has more than one frame number pattern");
    }
    found = token;
    // Resumes after the whole token, so that #### counts as one pattern and not four.
    at = token->end;
  }
  if (!found) return std::nullopt;
  return FramePattern(std::string(path.substr(0, found->begin)),
                      std::string(path.substr(found->end)), found->digits);
}

std::string FramePattern::PathOf(std::int32_t frame) const {
  // Room for the widest padding a pattern asks for: a number cut short would
  // give every frame the same name.
  std::string number(static_cast<std::size_t>(std::max(digits_, 11)) + 1, '\0');
  // The width is a minimum that includes the sign: at width 4, 7 gives 0007, -7 gives -007 and
  // 12345 stays whole. The 11 above is the length of -2147483648, and the extra character holds
  // the terminator that the resize drops.
  const int length =
      std::snprintf(number.data(), number.size(), "%0*d", digits_, static_cast<int>(frame));
  number.resize(static_cast<std::size_t>(length));
  return prefix_ + number + suffix_;
}

FrameRange ParseFrameRange(std::string_view text) {
  // The separator is the first '-' that does not begin a number.
  const std::size_t dash = text.find('-', 1);
  const auto Frame = [](std::string_view number) { return ParseInteger(number, "--frames"); };
  if (dash == std::string_view::npos) {
    const std::int32_t frame = Frame(text);
    return {frame, frame};
  }
  const FrameRange range{Frame(text.substr(0, dash)), Frame(text.substr(dash + 1))};
  if (range.last < range.first) {
    throw UsageError("--frames: '" + std::string(text) + "' ends before it begins");
  }
  return range;
}

FramePlan::FramePlan(const std::string& input, const std::string& output,
                     const std::optional<FrameRange>& frames)
    : input_(input),
      output_(output),
      in_(FramePattern::Parse(input)),
      out_(FramePattern::Parse(output)),
      range_(frames.value_or(FrameRange{0, 0})) {
  if ((in_ || out_) && !frames) {
    throw UsageError("'" + (in_ ? input : output) +
                     "' is a frame pattern: give the frames with --frames FIRST-LAST");
  }
  if (!out_ && range_.last != range_.first) {
    throw UsageError("OUTPUT '" + output + "' holds one frame: make it a frame pattern such as " +
                     "shot.####.png to write frames " + std::to_string(range_.first) + "-" +
                     std::to_string(range_.last));
  }
}

std::size_t FramePlan::Count() const {
  // No selection means the whole plan, whereas an empty selection means no jobs.
  if (!selected_) return PlannedCount();
  return selected_->empty()
             ? 0
             : selectedBefore_.back() + selected_->back().end - selected_->back().begin;
}

FrameJob FramePlan::Job(std::size_t position) const {
  if (!selected_) return PlannedJob(position);
  // The last span that starts at or before the position among the selected.
  const auto after = std::upper_bound(selectedBefore_.begin(), selectedBefore_.end(), position);
  const auto span = static_cast<std::size_t>(after - selectedBefore_.begin()) - 1;
  return PlannedJob((*selected_)[span].begin + (position - selectedBefore_[span]));
}

// Spans refer to the whole plan even after an earlier selection, which this one replaces. The
// running totals must ascend for the binary search in Job.
void FramePlan::Select(std::vector<Span> spans) {
  selectedBefore_.clear();
  std::size_t before = 0;
  for (const Span& span : spans) {
    selectedBefore_.push_back(before);
    before += span.end - span.begin;
  }
  selected_ = std::move(spans);
}

FrameJob FramePlan::PlannedJob(std::size_t position) const {
  // Added in 64 bits, since a position in a range that starts at a negative frame can exceed what
  // 32 signed bits hold.
  const auto frame = static_cast<std::int32_t>(range_.first + static_cast<std::int64_t>(position));
  return {frame, in_ ? in_->PathOf(frame) : input_, out_ ? out_->PathOf(frame) : output_};
}

}  // namespace cli
