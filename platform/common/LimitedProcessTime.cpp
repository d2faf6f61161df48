#include "platform/LimitedProcess.h"

// The parent's own part of the limits, the same on every system: the wall clock, and the stop.
namespace platform {

bool LimitedProcess::OverTime() const {
  return seconds_ > 0 &&
         std::chrono::steady_clock::now() - started_ >= std::chrono::seconds(seconds_);
}

void LimitedProcess::Stop() {
  KillFor(ProcessEnd::How::Stopped);
}

}  // namespace platform
