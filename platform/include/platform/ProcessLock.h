#pragma once
// A named lock held by one process of a user: each user has a lock of that name of their own, as
// each login has its own named objects, and no other user can take or block it. The system
// releases it when the process ends, however it ends.
#include <memory>
#include <string>
#include <utility>

namespace platform {

class ProcessLock {
 public:
  // The lock, or nothing when another holder has it.
  static std::unique_ptr<ProcessLock> TryAcquire(const std::string& name);
  ~ProcessLock();
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;

 private:
  struct Key {};

 public:
  // fd: the locked file (path names it) or the bound socket (path empty).
  ProcessLock(Key, int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

 private:
  int fd_;
  std::string path_;
};

}  // namespace platform
