// The preview's work, handed from the server's threads to the one thread that
// renders: a newer preview replaces one still waiting and interrupts one
// rendering, so that the newest settings win; saves and the input image are
// never dropped.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "preview_request.h"

namespace cli {

// An answer to the page, as HTTP carries it.
struct PreviewReply {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

PreviewReply TextReply(int status, std::string text);

enum class PreviewJobKind { kPreview, kSave, kInput };

struct PreviewJob {
  PreviewJobKind kind;
  std::optional<PreviewRequest> request;  // empty for the input image
  std::promise<PreviewReply> reply;
};

class PreviewQueue {
 public:
  // `interrupt` stops the render of the job taken last; `resume` lets
  // renders run again. Both run under the queue's lock, so an interrupt
  // meant for one job never reaches the next.
  PreviewQueue(std::function<void()> interrupt, std::function<void()> resume)
      : interrupt_(std::move(interrupt)), resume_(std::move(resume)) {}

  // A preview replaces a preview still waiting, which is answered 409
  // (superseded), and interrupts a preview rendering; other jobs wait their
  // turn. Once stopped, answers 503.
  std::future<PreviewReply> Put(PreviewJob job);
  // The next job: saves and input images in order of arrival, then the
  // waiting preview. Blocks while there is none; empty once stopped.
  std::optional<PreviewJob> Take();
  // The job taken last has ended.
  void Finished();
  // Whether the job taken last was interrupted for a newer preview.
  bool Interrupted();
  // Answers every waiting job 503 and wakes the taker.
  void Stop();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<PreviewJob> inOrder_;
  std::optional<PreviewJob> preview_;
  bool stopped_ = false;
  std::function<void()> interrupt_, resume_;
  std::optional<PreviewJobKind> taken_;  // the job rendering, if any
  bool interrupted_ = false;
};

}  // namespace cli
