/*
 * Builds the kernel's message sink. MakeLogCallback returns a lambda that holds the kernel by
 * reference, so the kernel must outlive it, and routes each text to the log, the window's view and
 * its status line. LogViewLine stamps the view lines.
 */
#include "kernel/LogSink.h"

#include "kernel/Log.h"
#include "kernel/WindowLink.h"

std::u16string LogViewLine(const std::u16string& text) {
  std::u16string safe = LogSafeText(text);
  // A one-character text goes to the view with no time stamp.
  if (safe.size() == 1) return safe;
  return LogTimeStamp() + u"  " + safe;
}

LogCallbackFn MakeLogCallback(C_Kernel& kernel) {
  return [&kernel](const std::u16string& text, int32_t replaceLast) {
    if (text.empty()) return;
    WindowLink* window = kernel.Window();
    bool serviceContext = kernel.InServiceContext();
    if (window == nullptr) {
      // Headless: only a service records its messages; the log stamps the line itself.
      if (serviceContext && kernel.Log()) kernel.Log()->WriteLine(text);
      return;
    }
    // A service context with a window puts the text only on the status line, not in the log or the
    // view.
    if (!serviceContext) {
      if (kernel.Log()) kernel.Log()->WriteLine(text);
      window->AppendLogView(LogViewLine(text), replaceLast != 0);
    }
    window->ShowStatus(text);
  };
}
