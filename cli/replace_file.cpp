#include "replace_file.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>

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

extern "C" void RemovePendingAndReraise(int signal) {
  for (Slot& slot : gSlots) {
    if (slot.state.load() == 2) unlink(slot.path);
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

std::string TemporaryPathFor(const std::string& path) {
  const std::filesystem::path target(path);
  const std::string name =
      "." + target.filename().string() + ".solvane-" + std::to_string(getpid()) + ".tmp";
  return (target.parent_path() / name).string();
}

}  // namespace

void InstallInterruptCleanup() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, RemovePendingAndReraise);
}

PendingFile::PendingFile(std::string path)
    : path_(std::move(path)), temporary_(TemporaryPathFor(path_)), slot_(TakeSlot(temporary_)) {}

PendingFile::~PendingFile() {
  if (!committed_) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
  FreeSlot(slot_);
}

void PendingFile::Commit() {
  std::error_code error;
  std::filesystem::rename(temporary_, path_, error);
  if (error) throw FileError("cannot write '" + path_ + "': " + error.message());
  committed_ = true;
}

}  // namespace cli
