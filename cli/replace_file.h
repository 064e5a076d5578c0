// Writing a file so that it appears complete or not at all: the data go to a
// temporary file beside it, renamed into place when complete. The temporary
// file is removed when the write fails, and also when the command is
// interrupted (SIGINT, SIGTERM, SIGHUP) once InstallInterruptCleanup ran.
#pragma once

#include <string>

namespace cli {

void InstallInterruptCleanup();

class PendingFile {
 public:
  explicit PendingFile(std::string path);
  ~PendingFile();  // removes the temporary file unless committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& TemporaryPath() const { return temporary_; }
  // Renames the temporary file to the path; a file error if that fails.
  void Commit();

 private:
  std::string path_, temporary_;
  int slot_;
  bool committed_ = false;
};

}  // namespace cli
