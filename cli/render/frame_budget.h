// The frames a sequence holds in memory at once. The layers read (the one
// rendered and the next one, read ahead), the frame being rendered and the
// frames being written each take a share of one budget and give it back when
// their frame is freed, so that memory stays within a fixed number of frames
// whatever the depth, the inputs and the sequence's length.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace cli {

class FrameBudget {
 public:
  // One frame of the budget, given back when the share is dropped; empty
  // once moved from.
  class Share {
   public:
    Share() = default;
    Share(Share&& other) noexcept;
    Share& operator=(Share&& other) noexcept;
    ~Share();

   private:
    friend class FrameBudget;
    explicit Share(FrameBudget& budget) : budget_(&budget) {}

    FrameBudget* budget_ = nullptr;
  };

  // `frames` of at least 1; the budget outlives its shares.
  explicit FrameBudget(std::size_t frames);
  FrameBudget(const FrameBudget&) = delete;
  FrameBudget& operator=(const FrameBudget&) = delete;

  std::size_t Frames() const { return frames_; }
  // Waits until a frame of the budget is free, then takes it.
  Share Take();

 private:
  void GiveBack();

  const std::size_t frames_;
  std::size_t free_;
  std::mutex mutex_;
  std::condition_variable givenBack_;
};

}  // namespace cli
