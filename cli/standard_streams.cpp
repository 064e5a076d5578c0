/*
 * Fills closed descriptors among 0, 1 and 2 with /dev/null, and remembers whether standard output
 * was one of them.
 */
#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace cli {
namespace {

bool gStdoutClosed = false;

}  // namespace

void KeepStandardStreamsOpen() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: the one that is closed.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
    // Recorded now, because once filled the descriptor looks like any open one.
    if (fd == STDOUT_FILENO) gStdoutClosed = true;
  }
}

bool StdoutWasClosed() { return gStdoutClosed; }

}  // namespace cli
