/*
 * Pumps the window's events when one exists, and sleeps in 10 ms steps with a pump before each; 25
 * ms sleeps 30.
 */
#include "KernelState.h"
#include "kernel/Kernel.h"
#include "kernel/WindowLink.h"
#include "platform/SystemInfo.h"

void C_Kernel::PumpMessages() {
  if (state_->Window) state_->Window->PumpMessages();
}

void C_Kernel::PumpedSleep(int milliseconds) {
  for (int left = milliseconds; left > 0; left -= 10) {
    PumpMessages();
    platform::SleepMilliseconds(10);
  }
}
