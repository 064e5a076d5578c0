/*
 * Points the process's stderr at /dev/null while it is to be quiet, and back afterwards. One count
 * under one mutex serves all threads: the first object redirects, the last restores and wakes the
 * waiting writers.
 */
#include "quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace cli {
namespace {

struct Silence {
  std::mutex mutex;
  std::condition_variable ended;
  int count = 0;
  int saved = -1;
};

Silence& TheSilence() {
  static Silence silence;
  return silence;
}

void Write(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

QuietStderr::QuietStderr() {
  Silence& silence = TheSilence();
  std::lock_guard lock(silence.mutex);
  if (silence.count++ > 0) return;
  // Text still buffered belongs to the real stderr and must leave before the switch.
  std::fflush(stderr);
  silence.saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDERR_FILENO);
    close(null);
  }
}

QuietStderr::~QuietStderr() {
  Silence& silence = TheSilence();
  std::lock_guard lock(silence.mutex);
  if (--silence.count > 0) return;
  std::fflush(stderr);
  if (silence.saved >= 0) {
    dup2(silence.saved, STDERR_FILENO);
    close(silence.saved);
    silence.saved = -1;
  }
  silence.ended.notify_all();
}

void WriteStderr(const std::string& text) {
  Silence& silence = TheSilence();
  std::unique_lock lock(silence.mutex);
  // A thread that holds a QuietStderr itself must not get here: it would wait for its own object
  // forever.
  silence.ended.wait(lock, [&] { return silence.count == 0; });
  Write(text);
}

}  // namespace cli
