// Whether a file is still the one read: replaced, rewritten or touched on
// disk, it is another (the preview reads its input again; a video rewritten
// in place while its frames are read fails).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace cli {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedSeconds = 0, modifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
  // The same file (device and inode), whatever its contents.
  bool SameFileAs(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

// The file as it is now; the file error of CheckReadable (the same for every
// use) when it is missing or no regular file this process can read.
FileIdentity IdentityOf(const std::string& path);
// The same without a check: none when nothing is there.
std::optional<FileIdentity> IdentityNow(const std::string& path);

}  // namespace cli
