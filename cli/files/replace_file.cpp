#include "replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "command_error.h"
#include "interrupt_cleanup.h"

namespace cli {
namespace {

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

// Where a process's number names one process, as a temporary file's name
// carries it: this machine (several render into one folder, a Slurm job
// array) and its process namespace (a container shares the folder, not the
// numbers), "HOST.NAMESPACE". Empty when either cannot be known: then no
// file is taken for another process's.
const std::string& NumberScope() {
  static const std::string scope = [] {
    char host[256] = {};
    char space[64] = {};  // "pid:[4026531836]"
    const ssize_t length = readlink("/proc/self/ns/pid", space, sizeof space - 1);
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0' || length <= 0) {
      return std::string();
    }
    std::string kept;
    for (const char* c = host; *c; ++c) {
      const bool plain = std::isalnum(static_cast<unsigned char>(*c)) || *c == '.' || *c == '-';
      kept += plain ? *c : '_';
    }
    kept += '.';
    for (const char* c = space; *c; ++c) {
      if (std::isdigit(static_cast<unsigned char>(*c))) kept += *c;
    }
    return kept;
  }();
  return scope;
}

constexpr std::string_view kTemporaryEnd = ".tmp";

// What comes before the process's number in every temporary name:
// ".solvane-HOST.NAMESPACE-".
std::string TemporaryMark() {
  return ".solvane-" + (NumberScope().empty() ? std::string("unknown") : NumberScope()) + "-";
}

// A hidden name beside the target, cut short where the name would not fit
// the directory's longest name (a hash of the whole name keeps it apart).
std::string TemporaryPathFor(const std::string& path) {
  const std::filesystem::path target(path);
  const std::filesystem::path directory = target.parent_path();
  const std::string tail = TemporaryMark() + std::to_string(getpid()) + std::string(kTemporaryEnd);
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

// The process a temporary name of this scope names, if it is one: a
// number from 1 to the largest pid_t, written as the command writes it.
std::optional<pid_t> WriterOf(std::string_view name) {
  const std::string mark = TemporaryMark();
  if (!name.starts_with('.') || !name.ends_with(kTemporaryEnd)) return std::nullopt;
  name.remove_suffix(kTemporaryEnd.size());
  const std::size_t at = name.rfind(mark);
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  const std::string_view digits = name.substr(at + mark.size());
  if (digits.empty() || digits.size() > 10 || digits.front() == '0') return std::nullopt;
  long long pid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  if (pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return static_cast<pid_t>(pid);
}

// Whether no process of that number lives: signal 0 is only asked about,
// never sent, and a process of another user (EPERM) lives.
bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// The temporary files a process of this scope left in `directory` when it
// was killed (SIGKILL, a crash, power lost), removed at the first file this
// process writes there. A living process's file, one of another machine or
// container, or any other name stays.
void RemoveStaleTemporaries(const std::filesystem::path& directory) {
  if (NumberScope().empty()) return;
  static std::mutex mutex;
  static std::set<std::filesystem::path> swept;
  {
    const std::lock_guard lock(mutex);
    if (!swept.insert(directory).second) return;
  }
  std::error_code error;
  std::filesystem::directory_iterator entries(directory.empty() ? "." : directory, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::optional<pid_t> writer = WriterOf(entries->path().filename().string());
    if (!writer || *writer == getpid() || !Gone(*writer)) continue;
    std::error_code ignored;
    if (entries->is_regular_file(ignored)) std::filesystem::remove(entries->path(), ignored);
  }
}

}  // namespace

PendingFile::PendingFile(std::string path)
    : path_(std::move(path)), target_(Target(path_)), temporary_(TemporaryPathFor(target_)) {
  RemoveStaleTemporaries(std::filesystem::path(target_).parent_path());
  const std::lock_guard lock(PendingFilesMutex());
  AddPendingFile(temporary_);
}

PendingFile::~PendingFile() {
  const std::lock_guard lock(PendingFilesMutex());
  if (stream_) std::fclose(stream_);
  if (!committed_) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
  RemovePendingFile(temporary_);
}

std::FILE* PendingFile::Open() {
  const std::lock_guard lock(PendingFilesMutex());
  if (!stream_) stream_ = std::fopen(temporary_.c_str(), "wb");
  if (!stream_) throw FileError("cannot write '" + path_ + "': " + SystemReason(errno));
  return stream_;
}

void PendingFile::Finish() {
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
}

void PendingFile::Commit() {
  Finish();
  std::error_code error;
  std::filesystem::rename(temporary_, target_, error);
  if (error) throw FileError("cannot write '" + path_ + "': " + error.message());
  committed_ = true;
}

}  // namespace cli
