// The decoder process as the command sees it: started from its own files at
// the first file OpenImageIO reads, kept for the files after it, and started
// afresh after one that ended it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "decoder_channel.h"
#include "result.h"

namespace cli {

class DecoderProcess {
 public:
  // The running decoder, started when there is none or the last one ended;
  // a failure saying why when it cannot start. Throws std::bad_alloc when it
  // cannot for lack of memory.
  static sim::Result<std::shared_ptr<DecoderProcess>> Running();

  DecoderProcess(pid_t pid, int socket) : pid_(pid), socket_(socket), channel_(socket) {}
  DecoderProcess(const DecoderProcess&) = delete;
  DecoderProcess& operator=(const DecoderProcess&) = delete;
  ~DecoderProcess();

  // Sends `request` and reads its reply with `reply`, one exchange at a
  // time; false when the decoder has ended, answered what cannot be or
  // taken longer than the request's time (decoder_deadline.h), which ends it
  // for good.
  bool Exchange(const decoder::Message& request,
                const std::function<bool(decoder::Channel&)>& reply);
  // A request without a reply.
  void Post(const decoder::Message& request);
  // Why the decoder ended, for the file it was reading: timed out, stopped,
  // killed or over its CPU limit, else that the library failed on the file.
  std::string Failure() const;

 private:
  // `step` of an exchange under the request's time (decoder_deadline.h);
  // the decoder is ended when it fails.
  bool InTime(const std::function<bool()>& step);
  bool Ended() const;
  // Ended by the command for `why`, else given a moment to end by itself so
  // that its own end is known.
  void End(const std::string& why = {});

  pid_t pid_;
  int socket_;
  decoder::Channel channel_;
  mutable std::mutex mutex_;
  bool ended_ = false;
  std::string why_;  // the words after "the decoder", once ended
};

}  // namespace cli
