#pragma once
// Scheduling and load facts of the machine.
#include <cstdint>

namespace platform {

// Cumulative times since system start in 100-nanosecond units; kernel includes idle, as the
// load formula expects.
struct SystemTimes {
  uint64_t idle = 0;
  uint64_t kernel = 0;
  uint64_t user = 0;
};
bool ReadSystemTimes(SystemTimes& times);

// Lowers the process's scheduling priority (nice 10); it stays so.
void SetBelowNormalPriority();

void SleepMilliseconds(int ms);

}  // namespace platform
