#include "platform/LimitedProcess.h"

// The parent's own part of the limits, the same on every system: the wall clock, the stop, and the
// child's output cut into lines.
namespace platform {

bool LimitedProcess::OverTime() const {
  return seconds_ > 0 &&
         std::chrono::steady_clock::now() - started_ >= std::chrono::seconds(seconds_);
}

std::optional<std::string> LimitedProcess::TakePendingLine() {
  const auto newline = pending_.find('\n');
  if (newline == std::string::npos) return std::nullopt;
  std::string line = pending_.substr(0, newline);
  pending_.erase(0, newline + 1);
  // A helper's text-mode output may end its lines with CR LF.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void LimitedProcess::Stop() {
  KillFor(ProcessEnd::How::Stopped);
}

}  // namespace platform
