#pragma once
// An exclusive lock on a folder, shared by every process that edits the files in it: each one
// takes it around reading a file, changing it and writing it back, so that no two such edits
// interleave and none writes back what another has just changed. Held until the object goes, or
// the process ends however it ends. Reading needs no lock: the files are replaced whole.
#include <memory>
#include <string>

#include "platform/Result.h"

namespace platform {

class FolderLock {
 public:
  // Waits up to waitMilliseconds for the lock on the folder (UTF-8 path); an error when the folder
  // cannot be opened or another holder keeps the lock longer than that.
  static Result<std::unique_ptr<FolderLock>> Acquire(const std::string& folder,
                                                     int waitMilliseconds);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  struct Key {};

 public:
  // fd: the locked folder.
  FolderLock(Key, int fd) : fd_(fd) {}

 private:
  int fd_;
};

}  // namespace platform
