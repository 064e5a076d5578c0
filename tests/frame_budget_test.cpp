// A sequence's budget of frames: a share taken while none is free waits for
// one given back, and a share is given back once however often it moves.
#include "frame_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <utility>

namespace {

using cli::FrameBudget;
using namespace std::chrono_literals;

// Whether another thread's share is taken within a moment; a machine under
// load only makes a wait look longer.
bool TakenSoon(std::future<FrameBudget::Share>& taking) {
  return taking.wait_for(100ms) == std::future_status::ready;
}

TEST(FrameBudget, TakeWaitsUntilAShareIsGivenBack) {
  FrameBudget budget(2);
  FrameBudget::Share first = budget.Take();
  const FrameBudget::Share second = budget.Take();
  std::future<FrameBudget::Share> third =
      std::async(std::launch::async, [&] { return budget.Take(); });
  EXPECT_FALSE(TakenSoon(third));
  first = FrameBudget::Share();
  third.get();
}

TEST(FrameBudget, AMovedShareIsGivenBackOnce) {
  FrameBudget budget(2);
  FrameBudget::Share held = budget.Take();
  {
    FrameBudget::Share moved = budget.Take();
    FrameBudget::Share again = std::move(moved);
    moved = std::move(again);
  }
  const FrameBudget::Share second = budget.Take();
  std::future<FrameBudget::Share> third =
      std::async(std::launch::async, [&] { return budget.Take(); });
  EXPECT_FALSE(TakenSoon(third));
  held = FrameBudget::Share();
  third.get();
}

}  // namespace
