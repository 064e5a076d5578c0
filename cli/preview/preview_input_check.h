// Whether the preview's input is still the file it read: a file replaced,
// rewritten or touched on disk is read again before the next render or Save.
#pragma once

#include <sys/types.h>

#include <string>

namespace cli {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedSeconds = 0, modifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file as it is now; the file error of CheckReadable (the same for every
// use) when it is missing or no regular file this process can read.
FileIdentity IdentityOf(const std::string& path);

}  // namespace cli
