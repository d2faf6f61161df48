#pragma once
// A machine-wide named lock held by one process; the system releases it when the process ends,
// however it ends.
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
