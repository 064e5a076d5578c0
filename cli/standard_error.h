// Standard error, owned here alone: the command's messages, its progress
// line, and the image codecs that would print there themselves. The command
// writes through its own handle on standard error as it started, so what it
// says is never silenced and never goes into a file.
#pragma once

#include <string_view>

namespace cli {

// Call first in main, before any thread starts or any file is opened: a
// closed standard descriptor (`2>&-`) is given /dev/null, so that no file
// the command opens takes its number, and the command's handle is taken.
void TakeStandardStreams();

bool StdoutWasClosed();
bool StderrIsTerminal();

// A message, after clearing a progress line on a terminal.
void WriteStderr(std::string_view text);
// A progress line: on a terminal it replaces the one before; elsewhere it is
// a line of its own.
void ShowProgress(std::string_view text);
// Clears the progress line on a terminal.
void ClearProgress();

// While any lives, descriptor 2 goes to /dev/null: libpng, for one, prints
// its warnings and errors itself while the image library reports them to us
// as well. The command's own messages still reach standard error.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
};

}  // namespace cli
