/*
 * Serialises what the command prints on standard error and can silence descriptor 2 for other code
 * meanwhile. One shared state, guarded by its mutex, holds a private duplicate of the descriptor,
 * through which messages and progress are written. TakeStandardStreams has to run before
 * QuietStderr is used, or the handle would still be descriptor 2 itself and be silenced with it.
 * Messages first erase a progress line that is showing, so the two never share a line.
 */
#include "standard_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>

namespace cli {
namespace {

constexpr std::string_view kEraseLine = "\r\033[K";

struct StandardError {
  std::mutex mutex;  // guards everything below
  int handle = STDERR_FILENO;
  bool terminal = false;
  bool stdoutClosed = false;
  bool progressShown = false;  // a progress line stands on the terminal
  int quiet = 0;               // QuietStderr objects alive
  int saved = -1;              // descriptor 2 while it is silenced
};

StandardError& TheStandardError() {
  static StandardError standardError;
  return standardError;
}

void WriteAll(int handle, std::string_view text) {
  while (!text.empty()) {
    // A write may take only part of the text, so the rest is tried again. An interrupted call is
    // repeated; other failures end the attempt silently, as there is nowhere left to report them.
    const ssize_t n = write(handle, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Takes the stream's mutex first.
void EraseProgressLine(StandardError& s) {
  // The caller already holds the mutex. Locking it here would deadlock, as std::mutex is not
  // recursive.
  if (!s.progressShown) return;
  WriteAll(s.handle, kEraseLine);
  s.progressShown = false;
}

}  // namespace

void TakeStandardStreams() {
  StandardError& s = TheStandardError();
  const std::lock_guard lock(s.mutex);
  // Ascending order matters: with the lower descriptors already filled, open returns the closed
  // one itself.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: the one that is closed.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
    if (fd == STDOUT_FILENO) s.stdoutClosed = true;
  }
  // Duplicated after the loop, when a closed descriptor 2 has been given /dev/null. If duplication
  // fails, the handle stays descriptor 2.
  const int handle = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (handle >= 0) s.handle = handle;
  s.terminal = isatty(STDERR_FILENO) == 1;
}

bool StdoutWasClosed() {
  StandardError& s = TheStandardError();
  const std::lock_guard lock(s.mutex);
  return s.stdoutClosed;
}

bool StderrIsTerminal() {
  StandardError& s = TheStandardError();
  const std::lock_guard lock(s.mutex);
  return s.terminal;
}

void WriteStderr(std::string_view text) {
  StandardError& s = TheStandardError();
  const std::lock_guard lock(s.mutex);
  EraseProgressLine(s);
  WriteAll(s.handle, text);
}

void ShowProgress(std::string_view text) {
  StandardError& s = TheStandardError();
  const std::lock_guard lock(s.mutex);
  if (s.terminal) {
    // No newline follows, so the cursor stays on the line and the next erase can clear it.
    WriteAll(s.handle, std::string(kEraseLine) + std::string(text));
    s.progressShown = true;
  } else {
    WriteAll(s.handle, std::string(text) + "\n");
  }
}

void ClearProgress() {
  StandardError& s = TheStandardError();
  const std::lock_guard lock(s.mutex);
  EraseProgressLine(s);
}

QuietStderr::QuietStderr() {
  StandardError& s = TheStandardError();
  const std::lock_guard lock(s.mutex);
  // Only the first of overlapping objects redirects, and only the last one gone restores; a second
  // redirect would save /dev/null as the original.
  if (s.quiet++ > 0) return;
  // Text buffered so far belongs to the real stream and must leave before the switch.
  std::fflush(stderr);
  s.saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDERR_FILENO);
    close(null);
  }
}

QuietStderr::~QuietStderr() {
  StandardError& s = TheStandardError();
  const std::lock_guard lock(s.mutex);
  if (--s.quiet > 0) return;
  // Flushed while descriptor 2 is still redirected, so that text buffered during the silence does
  // not appear after it.
  std::fflush(stderr);
  if (s.saved >= 0) {
    dup2(s.saved, STDERR_FILENO);
    close(s.saved);
    s.saved = -1;
  }
}

}  // namespace cli
