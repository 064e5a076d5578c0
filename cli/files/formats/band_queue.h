// Bands of a file encoded on a few threads, handed back in the order they
// came: the writers whose compression works on independent bands (TIFF's
// strips, PNG's rows) keep one thread writing the file in order while the
// bands compress beside it.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace cli {

// The threads one file's bands are encoded on at most: a thread a core up to
// eight, past which a frame's bands gain little and a sequence writes several
// frames at once.
inline int BandThreads() {
  return static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 8));
}

// Encodes each band with `encode` on up to `threads` threads of its own,
// started as bands wait. Bands are encoded on the caller's thread when no
// thread can be started. An encoding that runs out of memory gives a
// default-made Result, which the writer takes for a failure.
template <typename Band, typename Result>
class BandQueue {
 public:
  using Encoder = std::function<Result(const Band&)>;

  BandQueue(Encoder encode, int threads)
      : encode_(std::move(encode)), mostThreads_(threads > 0 ? threads : 0) {}
  ~BandQueue() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    waiting_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  BandQueue(const BandQueue&) = delete;
  BandQueue& operator=(const BandQueue&) = delete;

  void Add(Band band) {
    std::unique_lock lock(mutex_);
    Entry& entry = entries_.emplace_back();
    entry.band = std::move(band);
    if (idle_ == 0 && threads_.size() < mostThreads_) {
      try {
        threads_.emplace_back(&BandQueue::Work, this);
      } catch (...) {
        // The threads already made go on with the bands.
      }
    }
    if (threads_.empty()) {
      lock.unlock();
      Result result = Encoded(entry.band);
      lock.lock();
      Finish(entry, std::move(result));
      return;
    }
    undone_.push_back(&entry);
    lock.unlock();
    waiting_.notify_one();
  }

  // The oldest band added, once encoded: waited for when `wait` or when more
  // bands are queued than the threads keep busy; nullopt when none is
  // queued, or it is not done and need not be waited for.
  std::optional<Result> Next(bool wait) {
    std::unique_lock lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    if (!entries_.front().done) {
      if (!wait && entries_.size() <= threads_.size() + 1) return std::nullopt;
      done_.wait(lock, [&] { return entries_.front().done; });
    }
    Result result = std::move(entries_.front().result);
    entries_.pop_front();
    return result;
  }

 private:
  struct Entry {
    Band band;
    Result result{};
    bool done = false;
  };

  Result Encoded(const Band& band) {
    try {
      return encode_(band);
    } catch (const std::bad_alloc&) {
      return Result{};
    }
  }

  // Under the lock.
  static void Finish(Entry& entry, Result result) {
    entry.result = std::move(result);
    entry.band = Band{};
    entry.done = true;
  }

  void Work() {
    std::unique_lock lock(mutex_);
    while (true) {
      ++idle_;
      waiting_.wait(lock, [&] { return stop_ || !undone_.empty(); });
      --idle_;
      if (stop_) return;
      Entry& entry = *undone_.front();
      undone_.pop_front();
      lock.unlock();
      Result result = Encoded(entry.band);
      lock.lock();
      Finish(entry, std::move(result));
      done_.notify_all();
    }
  }

  const Encoder encode_;
  const std::size_t mostThreads_;
  std::mutex mutex_;
  std::condition_variable waiting_, done_;
  std::deque<Entry> entries_;  // in order, oldest first
  std::deque<Entry*> undone_;  // not yet taken by a thread
  std::size_t idle_ = 0;       // threads waiting for a band
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace cli
