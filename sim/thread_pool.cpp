/*
 * Keeps a set of threads asleep and wakes them together for each job. RunOnAll publishes a pointer
 * to the work and raises a generation number; a worker that sees a new number runs the work and
 * counts itself off, and the last one wakes the caller. One mutex guards these job fields, and it
 * is free while the work or the tick runs.
 */
#include "thread_pool.h"

namespace sim {
namespace {
thread_local bool tOnWorkerThread = false;
}  // namespace

ThreadPool::ThreadPool(int threads, std::function<void()> onStart) : requested_(threads) {
  threads_.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this, onStart] { WorkerLoop(onStart); });
    } catch (...) {
      // Out of threads (a process limit) or of memory for one: the render
      // goes on with those made.
      refusal_ = std::current_exception();
      break;
    }
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool ThreadPool::OnWorkerThread() { return tOnWorkerThread; }

void ThreadPool::RunOnAll(const std::function<void()>& work, const std::function<void()>& tick,
                          std::chrono::milliseconds interval) {
  std::lock_guard job(jobMutex_);
  std::unique_lock lock(mutex_);
  work_ = &work;
  running_ = Size();
  ++generation_;
  wake_.notify_all();
  // With no workers the count starts at 0, so this ends at once and the work is not run.
  while (!done_.wait_for(lock, interval, [this] { return running_ == 0; })) {
    lock.unlock();
    tick();
    lock.lock();
  }
  work_ = nullptr;
}

void ThreadPool::WorkerLoop(const std::function<void()>& onStart) {
  tOnWorkerThread = true;
  if (onStart) onStart();
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void()>* work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      // Remembered so that this worker does not take the same job twice.
      seen = generation_;
      work = work_;
    }
    (*work)();
    std::lock_guard lock(mutex_);
    if (--running_ == 0) done_.notify_all();
  }
}

}  // namespace sim
