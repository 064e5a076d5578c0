// The one kind of failure the command reports: a one-line message and the
// exit status that tells scripts what went wrong.
#pragma once

#include <stdexcept>
#include <string>

namespace cli {

enum class ExitStatus {
  kFileError = 1,    // an image could not be read or written
  kUsageError = 2,   // the command line is wrong
  kModuleError = 3,  // the module could not be loaded or answered with an error
  kOutOfMemory = 4,  // the command could not get the memory a render needs
};

class CommandError : public std::runtime_error {
 public:
  CommandError(ExitStatus status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_;
};

inline CommandError UsageError(const std::string& message) {
  return CommandError(ExitStatus::kUsageError, message);
}
inline CommandError FileError(const std::string& message) {
  return CommandError(ExitStatus::kFileError, message);
}
inline CommandError ModuleError(const std::string& message) {
  return CommandError(ExitStatus::kModuleError, message);
}
// The one out-of-memory message, with what could not be had when known.
inline CommandError OutOfMemoryError(const std::string& what = "") {
  return CommandError(
      ExitStatus::kOutOfMemory,
      "out of memory: the machine could not give the command what this render needs" +
          (what.empty() ? "" : " (" + what + ")"));
}

}  // namespace cli
