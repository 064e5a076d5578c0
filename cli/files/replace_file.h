// Writing a file so that it appears complete or not at all: the data go to a
// temporary file beside it (beside the target of a symbolic link), renamed
// into place when complete. The temporary file is removed when the write
// fails, and also when the command is stopped by a signal
// (interrupt_cleanup.h).
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "interrupt_cleanup.h"

namespace cli {

class PendingFile {
 public:
  explicit PendingFile(std::string path);
  ~PendingFile();  // removes the temporary file unless committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& TemporaryPath() const { return temporary_; }
  // Runs `create`, which makes the temporary file (an image library opening
  // it), where an interrupt cannot come between making and removing it.
  template <typename Create>
  decltype(auto) Creating(Create create) {
    const std::lock_guard lock(PendingFilesMutex());
    return create();
  }
  // The temporary file opened for writing, owned by this object; a file error
  // if it cannot be made. Writing through it lets Commit see every write the
  // system refused (a full disk), which image writers do not all check.
  std::FILE* Open();
  // Flushes, syncs and closes the stream of Open; a file error with the
  // system's reason if any fails.
  void Finish();
  // Finishes, then renames the temporary file to the path; a file error with
  // the system's reason if any fails.
  void Commit();

 private:
  std::string path_;       // as given, for messages
  std::string target_;     // the file replaced: the path with its links followed
  std::string temporary_;  // beside the target
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

}  // namespace cli
