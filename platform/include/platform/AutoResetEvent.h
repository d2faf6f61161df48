#pragma once
// An event inside the process that one thread signals and another takes; taking it resets it.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class AutoResetEvent {
 public:
  void Signal() {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    cv_.notify_one();
  }
  // Takes the event when it is signalled, without waiting. The scanning loop asks at every
  // channel: a wait with a timeout of zero would still put the thread to sleep each time.
  bool TryTake() {
    std::lock_guard lock(mutex_);
    if (!signalled_) return false;
    signalled_ = false;
    return true;
  }
  bool Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

}  // namespace platform
