#pragma once
// A named lock held by one process of a user: each user has a lock of that name of their own, as
// each login has its own named objects, and no other user can take or block it. The system
// releases it when the process ends, however it ends.
//
// The lock is a file in a folder only the user can write: the home folder, else the user's runtime
// folder (XDG_RUNTIME_DIR, else /run/user/<uid>). Names without an owner (abstract sockets, a
// shared /tmp) are never used, as another user could take them first. On Windows it is a named
// mutex in the login's own namespace.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/Result.h"

namespace platform {

class ProcessLock {
 public:
  // The lock, or nothing when another holder has it; an error when the user has no private folder
  // to keep it in, or the file cannot be made there.
  static Result<std::unique_ptr<ProcessLock>> TryAcquire(const std::string& name);
  ~ProcessLock();
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;

 private:
  struct Key {};

 public:
  // handle: what holds the lock, the locked file's descriptor that path names (Linux), or the
  // named mutex's handle with an empty path (Windows).
  ProcessLock(Key, std::intptr_t handle, std::string path)
      : handle_(handle), path_(std::move(path)) {}

 private:
  std::intptr_t handle_;
  std::string path_;
};

}  // namespace platform
