#include "platform/SystemInfo.h"

#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <thread>

namespace platform {

bool ParseSystemTimes(std::string_view text, long ticksPerSecond, SystemTimes& times) {
  if (!text.starts_with("cpu ")) return false;
  const char* at = text.data() + 4;
  const char* const end = text.data() + text.size();
  uint64_t v[10] = {};
  int n = 0;
  while (n < 10) {
    while (at < end && *at == ' ') ++at;
    const auto [next, error] = std::from_chars(at, end, v[n]);
    if (error != std::errc()) break;
    at = next;
    ++n;
  }
  if (n < 4) return false;
  // Fields: user nice system idle iowait irq softirq steal guest guest_nice (clock ticks).
  // Niced time is work that yields to everything else, so it counts as idle: otherwise any user
  // could hold every pass back with a few low-priority busy loops.
  const uint64_t user = v[0];
  const uint64_t idle = v[1] + v[3] + v[4];
  const uint64_t system = v[2] + v[5] + v[6] + v[7];
  const uint64_t unit =
      ticksPerSecond > 0 ? 10000000ULL / static_cast<uint64_t>(ticksPerSecond) : 100000ULL;
  times.idle = idle * unit;
  times.kernel = (system + idle) * unit;
  times.user = user * unit;
  return true;
}

bool SystemTimesReader::Read(SystemTimes& times) {
  if (!statistics_.IsOpen()) {
    Result<File> opened = File::Open("/proc/stat", File::Mode::Read);
    if (!opened) return false;
    statistics_ = std::move(opened).value();
  }
  // Reading from the start makes the system produce the statistics afresh. The first line is
  // well within the buffer.
  char text[512];
  const std::size_t got = statistics_.ReadAt(text, sizeof text, 0).value_or(0);
  if (got == 0) return false;
  return ParseSystemTimes(std::string_view(text, got), sysconf(_SC_CLK_TCK), times);
}

void SetBelowNormalPriority() {
  setpriority(PRIO_PROCESS, 0, 10);
}

void SleepMilliseconds(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool StandardInputIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

}  // namespace platform
