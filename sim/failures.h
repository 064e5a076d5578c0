// Which host callbacks are made to fail, and how. Read by the callbacks on any
// thread, written by the test between calls.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <new>

#include "host_probe.h"

namespace sim {

inline constexpr std::size_t kCallbackCount = static_cast<std::size_t>(Callback::Strcpy) + 1;

class FailureTable {
 public:
  // A code of PF_Err_NONE makes the callback work again.
  void Fail(Callback which, PF_Err code) {
    Slot(which).throws.store(false);
    Slot(which).code.store(code);
  }
  void Throw(Callback which) {
    Slot(which).code.store(PF_Err_NONE);
    Slot(which).throws.store(true);
  }
  bool Active(Callback which) const {
    return Slot(which).throws.load() || Slot(which).code.load() != PF_Err_NONE;
  }
  // The code the callback returns instead of doing its work, PF_Err_NONE when
  // it works; throws std::bad_alloc for a callback made to throw.
  PF_Err Check(Callback which) const {
    if (Slot(which).throws.load(std::memory_order_relaxed)) throw std::bad_alloc();
    return Slot(which).code.load(std::memory_order_relaxed);
  }

 private:
  struct Entry {
    std::atomic<PF_Err> code{PF_Err_NONE};
    std::atomic<bool> throws{false};
  };
  Entry& Slot(Callback which) { return slots_[static_cast<std::size_t>(which)]; }
  const Entry& Slot(Callback which) const { return slots_[static_cast<std::size_t>(which)]; }

  std::array<Entry, kCallbackCount> slots_;
};

}  // namespace sim
