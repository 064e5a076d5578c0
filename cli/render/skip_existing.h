// Reruns of a sequence: frames whose OUTPUT file is already there are left
// alone. Outputs appear under their final name only once complete, so an
// existing file is a finished frame; an empty or unreadable one is not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame_sequence.h"

namespace cli {

// The positions of a plan that are to be rendered. With `skipExisting` they
// are found as the render reaches them, so that the first frame starts at
// once whatever the range; without it, every position.
class FramesToRender {
 public:
  FramesToRender(const FramePlan& plan, bool skipExisting)
      : plan_(plan), skipExisting_(skipExisting) {}

  // Whether the job at `position` is to be rendered, judged afresh.
  bool Renders(std::size_t position) const;
  // The first position at or after `from` to render, or the plan's Count()
  // when none is left; `from` only grows from call to call. Notes on stderr
  // an OUTPUT that exists but is rendered again, and why.
  std::size_t From(std::size_t from);
  // Notes on stderr which frames were skipped, when any were: once the
  // render is done, or when it has nothing to do.
  void NoteSkipped() const;

 private:
  // The first few runs of skipped frames, as "1-4, 7, 9-12, ...": a long
  // patchy rerun still gets a one-line note.
  class FrameRuns {
   public:
    void Add(std::int32_t frame);
    std::string Text() const;

   private:
    std::vector<FrameRange> runs_;
    bool more_ = false;
  };

  const FramePlan& plan_;
  bool skipExisting_;
  std::size_t judged_ = 0;  // positions below were judged by From
  FrameRuns skipped_;
  std::size_t skippedCount_ = 0;
};

}  // namespace cli
