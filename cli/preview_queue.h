// The preview's work, handed from the server's threads to the one thread that
// renders: a newer preview replaces one still waiting, so that the newest
// settings win; saves and the input image are never dropped.
#pragma once

#include <condition_variable>
#include <deque>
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
  // A preview replaces a preview still waiting, which is answered 409
  // (superseded); other jobs wait their turn. Once stopped, answers 503.
  std::future<PreviewReply> Put(PreviewJob job);
  // The next job: saves and input images in order of arrival, then the
  // waiting preview. Blocks while there is none; empty once stopped.
  std::optional<PreviewJob> Take();
  // Answers every waiting job 503 and wakes the taker.
  void Stop();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<PreviewJob> inOrder_;
  std::optional<PreviewJob> preview_;
  bool stopped_ = false;
};

}  // namespace cli
