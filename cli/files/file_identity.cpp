#include "file_identity.h"

#include <sys/stat.h>

#include "image_reader.h"

namespace cli {

std::optional<FileIdentity> IdentityNow(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec,
                      status.st_mtim.tv_nsec};
}

FileIdentity IdentityOf(const std::string& path) {
  CheckReadable(path);
  std::optional<FileIdentity> identity = IdentityNow(path);
  // Gone since the check: its message; back again: an identity no read had.
  if (!identity) CheckReadable(path);
  return identity.value_or(FileIdentity{});
}

}  // namespace cli
