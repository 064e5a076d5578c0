#include "replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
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

PendingFile::PendingFile(std::string path)
    : path_(std::move(path)), target_(Target(path_)), temporary_(TemporaryPathFor(target_)) {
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
