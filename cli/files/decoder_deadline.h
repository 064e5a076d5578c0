// How long the command waits for its decoder on one request: the wall-clock
// time that follows from the CPU time the decoder gave itself for it, so
// that a request is allowed as much more as the work it asks for, and a
// decoder that blocks without using CPU (a FIFO opened, a lock never freed)
// or is stopped by a signal is ended all the same.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>

#include "decoder_channel.h"

namespace cli {

class DecoderDeadline final : public decoder::Patience {
 public:
  // Counted from now, for the decoder process `decoder`.
  explicit DecoderDeadline(pid_t decoder);

  int WaitMore() override;
  // Why the wait ended, in words that follow "the decoder"; empty while it
  // has not.
  const std::string& Why() const { return why_; }

 private:
  using Clock = std::chrono::steady_clock;

  // The decoder's CPU time left under its current limit, as wall-clock
  // seconds from `now`.
  void AllowFrom(Clock::time_point now, double seconds);

  pid_t decoder_;
  rlim_t limit_;  // the decoder's CPU limit last seen
  Clock::time_point deadline_;
  double allowed_ = 0.0;  // seconds, for the message
  std::string why_;
};

}  // namespace cli
