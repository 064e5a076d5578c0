#include "replace_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "command_error.h"

namespace cli {
namespace {

// The temporary files that exist or are about to, guarded by PendingFilesMutex.
std::set<std::string>& PendingFiles() {
  static std::set<std::string> files;
  return files;
}

struct StopMessage {
  int signal;
  std::string_view text;
};
constexpr StopMessage kStopMessages[] = {
    {SIGINT,
     "solvane: interrupted by SIGINT; files already written are complete, none is left "
     "half-written\n"},
    {SIGTERM,
     "solvane: terminated by SIGTERM; files already written are complete, none is left "
     "half-written\n"},
    {SIGHUP,
     "solvane: hung up (SIGHUP); files already written are complete, none is left "
     "half-written\n"}};
constexpr std::string_view kEraseProgressLine = "\r\033[K";
// The command's stderr as it started: while the image library writes, stderr
// itself is silenced.
int gStderr = -1;
bool gStderrIsTerminal = false;

void WriteToStderr(std::string_view text) {
  [[maybe_unused]] const ssize_t written = write(gStderr, text.data(), text.size());
}

// Waits for one of `signals`, removes every temporary file and ends the
// process by that signal. The lock is never given back: a writer making its
// file waits for the end instead.
void RemovePendingOnSignal(sigset_t signals) {
  int signal = 0;
  if (sigwait(&signals, &signal) != 0) return;
  PendingFilesMutex().lock();
  for (const std::string& file : PendingFiles()) unlink(file.c_str());
  if (gStderrIsTerminal) WriteToStderr(kEraseProgressLine);
  for (const StopMessage& message : kStopMessages) {
    if (message.signal == signal) WriteToStderr(message.text);
  }
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal);
}

std::string SystemReason(int code) {
  return std::error_code(code, std::generic_category()).message();
}

std::string TemporaryPathFor(const std::string& path) {
  const std::filesystem::path target(path);
  const std::string name =
      "." + target.filename().string() + ".solvane-" + std::to_string(getpid()) + ".tmp";
  return (target.parent_path() / name).string();
}

}  // namespace

void InstallInterruptCleanup() {
  gStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  gStderrIsTerminal = isatty(STDERR_FILENO) == 1;
  // A signal ignored from the start (nohup, a background job) stays ignored.
  sigset_t signals;
  sigemptyset(&signals);
  for (const StopMessage& message : kStopMessages) {
    struct sigaction current {};
    if (sigaction(message.signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&signals, message.signal);
    }
  }
  // Blocked here, and so in every thread started later; only the waiting
  // thread takes them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread(RemovePendingOnSignal, signals).detach();
}

std::mutex& PendingFilesMutex() {
  static std::mutex mutex;
  return mutex;
}

PendingFile::PendingFile(std::string path)
    : path_(std::move(path)), temporary_(TemporaryPathFor(path_)) {
  const std::lock_guard lock(PendingFilesMutex());
  PendingFiles().insert(temporary_);
}

PendingFile::~PendingFile() {
  const std::lock_guard lock(PendingFilesMutex());
  if (stream_) std::fclose(stream_);
  if (!committed_) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
  PendingFiles().erase(temporary_);
}

std::FILE* PendingFile::Open() {
  const std::lock_guard lock(PendingFilesMutex());
  if (!stream_) stream_ = std::fopen(temporary_.c_str(), "wb");
  if (!stream_) throw FileError("cannot write '" + path_ + "': " + SystemReason(errno));
  return stream_;
}

void PendingFile::Commit() {
  if (stream_) {
    std::FILE* stream = std::exchange(stream_, nullptr);
    // A write refused earlier leaves the error flag set; flushing again
    // gives its reason.
    errno = 0;
    int cause = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream) || fsync(fileno(stream)) != 0) {
      cause = errno != 0 ? errno : EIO;
    }
    if (std::fclose(stream) != 0 && cause == 0) cause = errno != 0 ? errno : EIO;
    if (cause != 0) throw FileError("cannot write '" + path_ + "': " + SystemReason(cause));
  }
  std::error_code error;
  std::filesystem::rename(temporary_, path_, error);
  if (error) throw FileError("cannot write '" + path_ + "': " + error.message());
  committed_ = true;
}

}  // namespace cli
