#include "replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "command_error.h"

namespace cli {
namespace {

// Temporary files in progress, for the signal handler: a slot is free (0),
// being filled (1) or names a file (2). unlink is safe in a signal handler.
struct Slot {
  std::atomic<int> state{0};
  char path[4096];
};
std::array<Slot, 8> gSlots;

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

void WriteFromHandler(std::string_view text) {
  [[maybe_unused]] const ssize_t written = write(gStderr, text.data(), text.size());
}

// Only calls that are safe in a signal handler: unlink, write, signal, raise.
extern "C" void RemovePendingAndReraise(int signal) {
  for (Slot& slot : gSlots) {
    if (slot.state.load() == 2) unlink(slot.path);
  }
  if (gStderrIsTerminal) WriteFromHandler(kEraseProgressLine);
  for (const StopMessage& message : kStopMessages) {
    if (message.signal == signal) WriteFromHandler(message.text);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// -1 when the path is too long or every slot is taken: the file is then not
// removed on an interrupt, which loses nothing but leaves it behind.
int TakeSlot(const std::string& path) {
  if (path.size() >= sizeof(Slot::path)) return -1;
  for (std::size_t i = 0; i < gSlots.size(); ++i) {
    int expected = 0;
    if (gSlots[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
      gSlots[i].state.store(2);
      return static_cast<int>(i);
    }
  }
  return -1;
}

void FreeSlot(int slot) {
  if (slot >= 0) gSlots[slot].state.store(0);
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
  for (const StopMessage& message : kStopMessages) {
    if (std::signal(message.signal, RemovePendingAndReraise) == SIG_IGN) {
      std::signal(message.signal, SIG_IGN);
    }
  }
}

PendingFile::PendingFile(std::string path)
    : path_(std::move(path)), temporary_(TemporaryPathFor(path_)), slot_(TakeSlot(temporary_)) {}

PendingFile::~PendingFile() {
  if (stream_) std::fclose(stream_);
  if (!committed_) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
  FreeSlot(slot_);
}

std::FILE* PendingFile::Open() {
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
