#include "platform/SystemInfo.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace platform {

bool ReadSystemTimes(SystemTimes& times) {
  std::ifstream stat("/proc/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind("cpu ", 0) != 0) return false;
  std::istringstream in(line.substr(4));
  uint64_t v[10] = {};
  int n = 0;
  while (n < 10 && (in >> v[n])) ++n;
  if (n < 4) return false;
  // Fields: user nice system idle iowait irq softirq steal guest guest_nice (clock ticks).
  uint64_t user = v[0] + v[1];
  uint64_t idle = v[3] + v[4];
  uint64_t system = v[2] + v[5] + v[6] + v[7];
  long hz = sysconf(_SC_CLK_TCK);
  uint64_t unit = hz > 0 ? 10000000ULL / static_cast<uint64_t>(hz) : 100000ULL;
  times.idle = idle * unit;
  times.kernel = (system + idle) * unit;
  times.user = user * unit;
  return true;
}

void SetBelowNormalPriority() {
  setpriority(PRIO_PROCESS, 0, 10);
}

void SleepMilliseconds(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform
