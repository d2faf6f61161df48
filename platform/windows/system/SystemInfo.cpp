#include "platform/SystemInfo.h"

#include "system/Win32.h"

namespace platform {

// GetSystemTimes gives what the load formula takes: 100-nanosecond units, kernel with idle.
bool SystemTimesReader::Read(SystemTimes& times) {
  FILETIME idle{}, kernel{}, user{};
  if (!GetSystemTimes(&idle, &kernel, &user)) return false;
  times.idle = win32::Ticks(idle);
  times.kernel = win32::Ticks(kernel);
  times.user = win32::Ticks(user);
  return true;
}

void SetBelowNormalPriority() {
  SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS);
}

void SleepMilliseconds(int ms) {
  Sleep(static_cast<DWORD>(ms < 0 ? 0 : ms));
}

bool StandardInputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace platform
