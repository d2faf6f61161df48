#pragma once
// What the kernel needs of the setup window while it works on the window's thread. The window
// installs itself in the kernel; without a window the kernel has none and runs headless.
#include <string>

class WindowLink {
 public:
  virtual ~WindowLink() = default;
  // Handles the window's pending events; quit requests are dropped while the kernel works.
  virtual void PumpMessages() = 0;
  // Appends a display line to the log view, or replaces its last line.
  virtual void AppendLogView(const std::u16string& displayLine, bool replaceLast) = 0;
  // Shows a message in the status bar and refreshes the status display.
  virtual void ShowStatus(const std::u16string& text) = 0;
  // Greys the CPU load gauge while a folder is being scanned.
  virtual void SetCpuGaugeGrey() = 0;
};
