#include "app/ForegroundRole.h"

#include "kernel/ServiceLink.h"

#include "kernel/Log.h"
#include "platform/ServiceManager.h"
#include "platform/Text.h"
#include "service/NTService.h"

ForegroundConsole::ForegroundConsole(C_KLog& log, std::FILE* out) : log_(log), out_(out) {}

ForegroundConsole::~ForegroundConsole() {
  log_.Mirror = nullptr;
}

LogCallbackFn ForegroundConsole::Sink() {
  return [this](const std::u16string& text, int32_t) {
    if (text.empty()) return;
    if (started_) {
      log_.WriteLine(text);
    } else {
      held_.push_back(text);
    }
  };
}

void ForegroundConsole::Start() {
  log_.Mirror = [this](std::u16string_view, std::u16string_view line) {
    const std::string text = platform::Utf16ToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), out_);
    // A pipe would otherwise hold the lines back until the buffer is full.
    std::fflush(out_);
  };
  started_ = true;
  for (const std::u16string& text : held_) log_.WriteLine(text);
  held_.clear();
}

int RunForeground(C_Kernel& kernel, ForegroundConsole& console) {
  console.Start();
  // The stop signals are taken from the start, so that one sent during the first read still ends
  // the role in order.
  platform::RunWithControlSignals(
      [&kernel] {
        // A converted channel file is saved at once, as the window's start does.
        if (kernel.ReadSettings(false) == 2) kernel.SaveConvertedChannelFile();
        kernel.StartScanning();
      },
      [&kernel](platform::ControlSignal signal) {
        if (signal == platform::ControlSignal::Stop && kernel.Service())
          kernel.Service()->SignalStop();
      });
  return 0;
}
