#include "kernel/LogSink.h"

#include "kernel/Log.h"
#include "kernel/WindowLink.h"

std::u16string LogViewLine(const std::u16string& text) {
  if (text.size() == 1) return text;
  return LogTimeStamp() + u"  " + text;
}

LogCallbackFn MakeLogCallback(C_Kernel& kernel) {
  return [&kernel](const std::u16string& text, int32_t replaceLast) {
    if (text.empty()) return;
    WindowLink* window = kernel.Window;
    bool serviceContext = kernel.InServiceContext();
    if (window == nullptr) {
      // Headless: only a service records its messages; the log stamps the line itself.
      if (serviceContext && kernel.Log) kernel.Log->WriteLine(text);
      return;
    }
    if (!serviceContext) {
      if (kernel.Log) kernel.Log->WriteLine(text);
      window->AppendLogView(LogViewLine(text), replaceLast != 0);
    }
    window->ShowStatus(text);
  };
}
