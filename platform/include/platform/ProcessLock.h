#pragma once
// A named lock held by one process of a user: each user has a lock of that name of their own, as
// each login has its own named objects. The system releases it when the process ends, however it
// ends.
#include <memory>
#include <string>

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
  ProcessLock(Key, int fd) : fd_(fd) {}

 private:
  int fd_;
};

}  // namespace platform
