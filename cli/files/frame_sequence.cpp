/*
 * Turns an input name, an output name and a range of frames into the two paths of each frame.
 * FramePattern splits a name around its single frame number, and PathOf puts a number back between
 * the halves. FramePlan settles the range and rejects combinations that make no sense while it is
 * constructed, by throwing UsageError, so that Job has nothing left to do but format.
 */
#include "frame_sequence.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "command_error.h"
#include "numbers.h"
#include "quoted_text.h"
#include "video/video_containers.h"

namespace cli {
namespace {

struct Token {
  std::size_t end;  // just past the token
  int digits;
};

// A run of '#' or a printf conversion %d, %4d or %04d.
std::optional<Token> TokenAt(std::string_view path, std::size_t at) {
  if (path[at] == '#') {
    std::size_t end = at;
    while (end < path.size() && path[end] == '#') ++end;
    return Token{end, static_cast<int>(end - at)};
  }
  if (path[at] != '%') return std::nullopt;
  std::size_t end = at + 1;
  while (end < path.size() && path[end] >= '0' && path[end] <= '9') ++end;
  // The count includes the '%', so at most three digits are taken: %100d is a pattern, while
  // %1000d stays ordinary text.
  if (end >= path.size() || path[end] != 'd' || end - at > 4) return std::nullopt;
  // A bare %d gives 0, which means no padding. %4d and %04d come out the same, since PathOf pads
  // with zeros for both.
  const int digits =
      end > at + 1 ? std::atoi(std::string(path.substr(at + 1, end - at - 1)).c_str()) : 0;
  return Token{end + 1, digits};
}

// A character of the name that an escape stands for: %# is '#', %% is '%'.
std::optional<char> EscapedAt(std::string_view name, std::size_t at) {
  if (name[at] != '%' || at + 1 >= name.size()) return std::nullopt;
  if (name[at + 1] == '#' || name[at + 1] == '%') return name[at + 1];
  return std::nullopt;
}

constexpr const char* kEscapeHint = "(write %# or %% for a '#' or '%' that is part of the name)";

bool Exists(const std::string& path) {
  std::error_code error;
  // symlink_status does not follow the link, so a dangling one still counts as existing. A path
  // that cannot be examined counts as absent instead of throwing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

FramePattern FramePattern::Parse(std::string_view name) {
  // The name without its escapes, and where the frame number goes in it.
  std::string plain;
  std::optional<std::size_t> split;
  std::size_t givenSplit = 0;
  int digits = 0;
  for (std::size_t at = 0; at < name.size();) {
    // Escapes come before tokens, or the '#' of %# would be taken for a pattern. %%04d thus yields
    // the plain text %04d.
    if (const std::optional<char> escaped = EscapedAt(name, at)) {
      plain += *escaped;
      at += 2;
      continue;
    }
    const std::optional<Token> token = TokenAt(name, at);
    if (!token) {
      plain += name[at++];
      continue;
    }
    if (split) {
      throw UsageError(QuotedPath(name) + " has more than one frame number pattern " + kEscapeHint);
    }
    // Two positions are needed because escapes shrink the name: for a%%b.##.png the number goes at
    // 4 in the plain name but begins at 5 in the given one.
    split = plain.size();
    givenSplit = at;
    digits = token->digits;
    at = token->end;
  }
  if (!split) return FramePattern(std::move(plain), "", std::nullopt, "");
  return FramePattern(plain.substr(0, *split), plain.substr(*split), digits,
                      std::string(name.substr(0, givenSplit)));
}

FramePattern FramePattern::Literal(std::string_view name) {
  return FramePattern(std::string(name), "", std::nullopt, "");
}

std::string FramePattern::PathOf(std::int32_t frame) const {
  if (!digits_) return prefix_;
  // Room for the widest padding a pattern asks for: a number cut short would
  // give every frame the same name.
  std::string number(static_cast<std::size_t>(std::max(*digits_, 11)) + 1, '\0');
  // The width is a minimum and counts the sign: with four digits, 7 gives 0007, -5 gives -005 and
  // 12345 is written in full. The widest 32-bit number, -2147483648, takes 11 characters.
  const int length =
      std::snprintf(number.data(), number.size(), "%0*d", *digits_, static_cast<int>(frame));
  number.resize(static_cast<std::size_t>(length));
  return prefix_ + number + suffix_;
}

FrameRange ParseFrameRange(std::string_view text) {
  // The separator is the first '-' that does not begin a number.
  const std::size_t dash = text.find('-', 1);
  // Searching from the second character lets a leading minus belong to the first number: -5--2 is
  // split at index 2 into -5 and -2, and a lone -5 is one frame.
  const auto Frame = [](std::string_view number) { return ParseInteger(number, "--frames"); };
  if (dash == std::string_view::npos) {
    const std::int32_t frame = Frame(text);
    return {frame, frame};
  }
  const FrameRange range{Frame(text.substr(0, dash)), Frame(text.substr(dash + 1))};
  if (range.last < range.first) {
    throw UsageError("--frames: " + Quoted(text) + " ends before it begins");
  }
  return range;
}

FrameRange AllFramesOf(std::int64_t count) {
  // A count of 24 gives 0-23. A count of zero still gives 0-0, which CheckVideoFrames then
  // refuses.
  return {0, static_cast<std::int32_t>(
                 std::clamp<std::int64_t>(count - 1, 0, std::numeric_limits<std::int32_t>::max()))};
}

void CheckVideoFrames(const FrameRange& range, const std::string& path, std::int64_t count) {
  // Testing the two ends is enough because the range is already in order.
  if (range.first >= 0 && range.last < count) return;
  throw UsageError("--frames " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                   ": " + QuotedPath(path) + " has frames 0-" + std::to_string(count - 1));
}

// A video's name is taken literally, as is that of an existing file when no frames are asked for.
// With --frames and no video, shot.#.png is a pattern even if a file has exactly that name.
FramePlan::FramePlan(const std::string& input, const std::string& output,
                     const std::optional<FrameRange>& frames,
                     std::optional<std::int64_t> videoFrames)
    : in_((!frames || videoFrames) && (videoFrames || Exists(input)) ? FramePattern::Literal(input)
                                                                     : FramePattern::Parse(input)),
      out_(FramePattern::Parse(output)),
      range_(frames.value_or(videoFrames ? AllFramesOf(*videoFrames) : FrameRange{0, 0})) {
  if (videoFrames) CheckVideoFrames(range_, input, *videoFrames);
  if (out_.HasFrame() && IsVideoOutput(output)) {
    throw UsageError("OUTPUT " + QuotedPath(output) +
                     " is a video, which holds every frame: name it without a frame number " +
                     kEscapeHint);
  }
  // A video brings its own range, so a numbered output made from one needs no --frames.
  if ((in_.HasFrame() || out_.HasFrame()) && !frames && !videoFrames) {
    throw UsageError(QuotedPath(in_.HasFrame() ? input : output) +
                     " is a frame pattern: give the frames with --frames FIRST-LAST " +
                     kEscapeHint);
  }
  // A range of one frame, such as 7-7, may go to a plain image name; a longer one would write the
  // same path repeatedly.
  if (!out_.HasFrame() && !IsVideoOutput(output) && range_.last != range_.first) {
    throw UsageError("OUTPUT " + QuotedPath(output) +
                     " holds one frame: make it a frame pattern such as shot.####.png to write "
                     "frames " +
                     std::to_string(range_.first) + "-" + std::to_string(range_.last));
  }
}

FrameJob FramePlan::Job(std::size_t position) const {
  // `position` counts from zero within the range: in 10-20, position 3 is frame 13. The sum is
  // made in 64 bits so that it cannot overflow before it is narrowed.
  const auto frame = static_cast<std::int32_t>(range_.first + static_cast<std::int64_t>(position));
  return {frame, in_.PathOf(frame), out_.PathOf(frame)};
}

}  // namespace cli
