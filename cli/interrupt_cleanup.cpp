#include "interrupt_cleanup.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <string_view>
#include <thread>

#include "standard_error.h"

namespace cli {
namespace {

// The temporary files that exist or are about to, guarded by PendingFilesMutex.
std::set<std::string>& PendingFiles() {
  static std::set<std::string> files;
  return files;
}

// Every signal that ends a process and can be caught, with how the command
// says it stopped.
struct StopSignal {
  int signal;
  std::string_view how;
};
constexpr StopSignal kStopSignals[] = {
    {SIGINT, "interrupted by SIGINT"},   {SIGTERM, "terminated by SIGTERM"},
    {SIGHUP, "hung up (SIGHUP)"},        {SIGQUIT, "quit by SIGQUIT"},
    {SIGUSR1, "stopped by SIGUSR1"},     {SIGUSR2, "stopped by SIGUSR2"},
    {SIGPIPE, "stopped by SIGPIPE"},     {SIGALRM, "stopped by SIGALRM"},
    {SIGVTALRM, "stopped by SIGVTALRM"}, {SIGPROF, "stopped by SIGPROF"},
    {SIGXCPU, "stopped by SIGXCPU"},     {SIGXFSZ, "stopped by SIGXFSZ"}};
constexpr std::string_view kStopTail =
    "; files already written are complete, none is left half-written\n";

// Waits for one of `signals`, removes every temporary file and ends the
// process by that signal. The lock is never given back: a writer making its
// file waits for the end instead.
void RemovePendingOnSignal(sigset_t signals) {
  int signal = 0;
  if (sigwait(&signals, &signal) != 0) return;
  PendingFilesMutex().lock();
  for (const std::string& file : PendingFiles()) unlink(file.c_str());
  for (const StopSignal& stop : kStopSignals) {
    if (stop.signal == signal)
      WriteStderr("solvane: " + std::string(stop.how) + std::string(kStopTail));
  }
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal);
}

}  // namespace

void InstallInterruptCleanup() {
  // A signal ignored from the start (nohup, a background job) stays ignored.
  sigset_t signals;
  sigemptyset(&signals);
  for (const StopSignal& stop : kStopSignals) {
    struct sigaction current {};
    if (sigaction(stop.signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&signals, stop.signal);
    }
  }
  // Blocked here, and so in every thread started later; only the waiting
  // thread takes them. A SIGPIPE or SIGXFSZ that a refused write raises is
  // the writing thread's own and stays pending there: the write fails with
  // EPIPE or EFBIG instead, which the command reports.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread(RemovePendingOnSignal, signals).detach();
}

std::mutex& PendingFilesMutex() {
  static std::mutex mutex;
  return mutex;
}

void AddPendingFile(const std::string& path) { PendingFiles().insert(path); }
void RemovePendingFile(const std::string& path) { PendingFiles().erase(path); }

}  // namespace cli
