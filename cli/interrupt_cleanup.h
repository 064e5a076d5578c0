// Signals that end the command: every one that can be caught (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE and the rest, unless ignored
// when the command started) removes the temporary files being written, says
// so in one line and ends the command by that signal.
#pragma once

#include <mutex>
#include <string>

namespace cli {

// Call first in main, after TakeStandardStreams and before any thread
// starts: the signals are then taken by one thread of their own, which can
// wait for a file being made.
void InstallInterruptCleanup();

// Held while a temporary file is made or dropped; an interrupt takes it and
// keeps it until the process ends, so no file appears after the clean-up.
std::mutex& PendingFilesMutex();

// The temporary files an interrupt removes; called with PendingFilesMutex held.
void AddPendingFile(const std::string& path);
void RemovePendingFile(const std::string& path);

}  // namespace cli
