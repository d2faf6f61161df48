#pragma once
// Scheduling and load facts of the machine.
#include <cstdint>
#include <string_view>

#include "platform/Files.h"

namespace platform {

// Cumulative times since system start in 100-nanosecond units; kernel includes idle, as the
// load formula expects.
struct SystemTimes {
  uint64_t idle = 0;
  uint64_t kernel = 0;
  uint64_t user = 0;
};

// Takes the system times from the first line of the system's statistics ("cpu  user nice system
// idle iowait irq softirq steal …", counted in ticks of `ticksPerSecond`); false when the text
// does not start with that line or it holds fewer than four counts.
bool ParseSystemTimes(std::string_view text, long ticksPerSecond, SystemTimes& times);

// Reads the system times again and again through one handle: opening the statistics anew for
// each reading cost more than the reading itself, once a second in an idle scanning loop.
class SystemTimesReader {
 public:
  // The current times; false when the statistics cannot be read.
  bool Read(SystemTimes& times);

 private:
  File statistics_;  // opened at the first reading
};

// Lowers the process's scheduling priority (nice 10); it stays so.
void SetBelowNormalPriority();

void SleepMilliseconds(int ms);

// True when a person types at the standard input (a terminal), not a script or a pipe.
bool StandardInputIsTerminal();

}  // namespace platform
