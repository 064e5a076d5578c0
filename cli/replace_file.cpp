#include "replace_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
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
  for (const StopSignal& stop : kStopSignals) {
    if (stop.signal == signal) {
      WriteToStderr("solvane: ");
      WriteToStderr(stop.how);
      WriteToStderr(kStopTail);
    }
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

// The file a path names once its symbolic links are followed, so that an
// output through a link replaces the link's target; a dangling link names
// the file it would make.
std::string Target(const std::string& path) {
  std::filesystem::path target(path);
  std::error_code error;
  // As many links as the system itself follows.
  for (int link = 0; link < 40 && std::filesystem::is_symlink(target, error); ++link) {
    const std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target.string();
}

// A hidden name beside the target, cut short where the name would not fit
// the directory's longest name (a hash of the whole name keeps it apart).
std::string TemporaryPathFor(const std::string& path) {
  const std::filesystem::path target(path);
  const std::filesystem::path directory = target.parent_path();
  const std::string tail = ".solvane-" + std::to_string(getpid()) + ".tmp";
  std::string name = target.filename().string();
  const long max = pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
  const std::size_t longest = max > 0 ? static_cast<std::size_t>(max) : 255;
  if (1 + name.size() + tail.size() > longest) {
    char hash[20];
    std::snprintf(hash, sizeof hash, "~%016zx", std::hash<std::string>{}(name));
    const std::size_t keep = longest > 1 + std::strlen(hash) + tail.size()
                                 ? longest - 1 - std::strlen(hash) - tail.size()
                                 : 0;
    name = name.substr(0, keep) + hash;
  }
  return (directory / ("." + name + tail)).string();
}

}  // namespace

void InstallInterruptCleanup() {
  gStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  gStderrIsTerminal = isatty(STDERR_FILENO) == 1;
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

PendingFile::PendingFile(std::string path)
    : path_(std::move(path)), target_(Target(path_)), temporary_(TemporaryPathFor(target_)) {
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
  std::filesystem::rename(temporary_, target_, error);
  if (error) throw FileError("cannot write '" + path_ + "': " + error.message());
  committed_ = true;
}

}  // namespace cli
