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
  // time; false when the decoder has ended or answered what cannot be,
  // which ends it for good.
  bool Exchange(const decoder::Message& request,
                const std::function<bool(decoder::Channel&)>& reply);
  // A request without a reply.
  void Post(const decoder::Message& request);

 private:
  bool Ended() const;
  void End();

  pid_t pid_;
  int socket_;
  decoder::Channel channel_;
  mutable std::mutex mutex_;
  bool ended_ = false;
};

}  // namespace cli
