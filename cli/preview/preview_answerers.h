// The threads that answer the preview's requests, each one whole request at
// a time, in order of arrival.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "preview_gate.h"

namespace cli {

class Answerers {
 public:
  // `answer` answers a request on its socket; the socket is closed after it,
  // and `closed` runs then.
  Answerers(std::size_t threads, std::function<void(ArrivedRequest&)> answer,
            std::function<void()> closed);
  // Lets the requests being answered end, closes those waiting unanswered.
  ~Answerers();
  Answerers(const Answerers&) = delete;
  Answerers& operator=(const Answerers&) = delete;

  void Put(ArrivedRequest request);

 private:
  void Run();
  void Close(const ArrivedRequest& request);

  std::function<void(ArrivedRequest&)> answer_;
  std::function<void()> closed_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ArrivedRequest> waiting_;
  bool stopped_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace cli
