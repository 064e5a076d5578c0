#include "file_identity.h"

#include <sys/stat.h>

#include "image_reader.h"

namespace cli {

FileIdentity IdentityOf(const std::string& path) {
  CheckReadable(path);
  struct stat status {};
  // Gone since the check: its message; back again: an identity no read had.
  if (stat(path.c_str(), &status) != 0) CheckReadable(path);
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec,
          status.st_mtim.tv_nsec};
}

}  // namespace cli
