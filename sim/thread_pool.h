// A fixed set of worker threads made once and reused for every job, so that a
// frame does not pay for thread start-up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

class ThreadPool {
 public:
  // `onStart` runs first on every worker thread (e.g. to make a host current).
  // A thread the system will not start is gone without: the pool then has
  // fewer workers (Size), maybe none, and keeps why (Refusal).
  ThreadPool(int threads, std::function<void()> onStart);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int Size() const { return static_cast<int>(threads_.size()); }
  int Requested() const { return requested_; }
  // What starting the first missing worker threw; null when all started.
  std::exception_ptr Refusal() const { return refusal_; }

  // Runs `work` once on every worker at the same time and returns when all
  // have finished; `work` must not throw. Meanwhile the calling thread runs
  // `tick` every `interval`. One job at a time: concurrent callers queue.
  void RunOnAll(const std::function<void()>& work, const std::function<void()>& tick,
                std::chrono::milliseconds interval);

  // True on the pool's own worker threads, where a nested job would wait for
  // itself.
  static bool OnWorkerThread();

 private:
  void WorkerLoop(const std::function<void()>& onStart);

  std::mutex jobMutex_;  // one job at a time
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void()>* work_ = nullptr;
  std::uint64_t generation_ = 0;
  int running_ = 0;
  bool stopping_ = false;
  int requested_;
  std::exception_ptr refusal_;
  std::vector<std::thread> threads_;
};

}  // namespace sim
