/*
 * Runs a fixed set of threads over one queue of requests. Put appends and wakes a thread, and Run
 * takes the oldest request, answers it and closes its socket. The mutex guards the queue and the
 * stop flag.
 */
#include "preview_answerers.h"

#include <unistd.h>

namespace cli {

Answerers::Answerers(std::size_t threads, std::function<void(ArrivedRequest&)> answer,
                     std::function<void()> closed)
    : answer_(std::move(answer)), closed_(std::move(closed)) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

Answerers::~Answerers() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the mutex, so that a thread about to wait cannot miss the wake-up and block the
    // join.
    stopped_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  for (const ArrivedRequest& request : waiting_) Close(request);
}

void Answerers::Put(ArrivedRequest request) {
  {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(request));
  }
  ready_.notify_one();
}

void Answerers::Run() {
  for (;;) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return stopped_ || !waiting_.empty(); });
    // Tested before the queue, so requests still waiting are left for the destructor to close.
    if (stopped_) return;
    ArrivedRequest request = std::move(waiting_.front());
    waiting_.pop_front();
    // Released before answering, so that other threads can work and Put does not wait for an
    // answer.
    lock.unlock();
    answer_(request);
    Close(request);
  }
}

void Answerers::Close(const ArrivedRequest& request) {
  close(request.socket);
  closed_();
}

}  // namespace cli
