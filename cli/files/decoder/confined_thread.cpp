/*
 * Passes one task at a time to a worker thread through task_, guarded by mutex_, and blocks the
 * caller until it has run.
 */
#include "decoder/confined_thread.h"

#include "decoder/sandbox.h"

namespace cli::decoder {

// thread_ is the last member declared, so the mutex, condition and flag exist before Serve uses
// them.
ConfinedThread::ConfinedThread(const std::string& path) : thread_([this, path] { Serve(path); }) {}

ConfinedThread::~ConfinedThread() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ConfinedThread::Run(std::function<void()> task) {
  std::packaged_task<void()> packaged(std::move(task));
  std::future<void> done = packaged.get_future();
  {
    const std::lock_guard lock(mutex_);
    task_ = std::move(packaged);
  }
  wake_.notify_one();
  done.get();
}

void ConfinedThread::Serve(const std::string& path) {
  OpenOnly(path);
  for (;;) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return task_.has_value() || ending_; });
    // A task still pending runs before the thread ends.
    if (!task_) return;
    std::packaged_task<void()> task = std::move(*task_);
    task_.reset();
    lock.unlock();
    task();
  }
}

}  // namespace cli::decoder
