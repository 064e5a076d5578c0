/*
 * Limits how many frames are held at once: Take blocks until a share is free, and a share's
 * destructor returns it. The budget must outlive its shares.
 */
#include "frame_budget.h"

#include <algorithm>
#include <utility>

namespace cli {

FrameBudget::Share::Share(Share&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)) {}

FrameBudget::Share& FrameBudget::Share::operator=(Share&& other) noexcept {
  if (this != &other) {
    if (budget_) budget_->GiveBack();
    budget_ = std::exchange(other.budget_, nullptr);
  }
  return *this;
}

FrameBudget::Share::~Share() {
  if (budget_) budget_->GiveBack();
}

// At least one share exists, or Take would block forever.
FrameBudget::FrameBudget(std::size_t frames)
    : frames_(std::max<std::size_t>(1, frames)), free_(frames_) {}

FrameBudget::Share FrameBudget::Take() {
  std::unique_lock lock(mutex_);
  givenBack_.wait(lock, [this] { return free_ > 0; });
  --free_;
  return Share(*this);
}

void FrameBudget::GiveBack() {
  {
    const std::lock_guard lock(mutex_);
    ++free_;
  }
  // Notified after unlocking, so the woken thread finds the mutex free.
  givenBack_.notify_one();
}

}  // namespace cli
