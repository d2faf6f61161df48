// A service for the service manager's test: run through the platform's dispatcher, it says it is
// ready, waits for the stop control and writes what it saw to the file its command line names:
//   unit=<the service it found itself to be>
//   ready=<1 when the manager took the ready notification>
//   stop=1
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/Files.h"
#include "platform/ServiceManager.h"
#include "platform/Text.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const std::string report = platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[1]));
  const std::string unit = platform::UnitOfThisProcess();
  std::mutex lock;
  std::condition_variable changed;
  bool stop = false;
  bool ready = false;
  platform::RunWithControlSignals(
      [&] {
        ready = platform::NotifyServiceManager("READY=1\nSTATUS=Running");
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return stop; });
        const std::string text = "unit=" + unit + "\nready=" + (ready ? "1" : "0") + "\nstop=1\n";
        (void)platform::WriteFileReplacing(report, text.data(), text.size());
      },
      [&](platform::ControlSignal signal) {
        if (signal != platform::ControlSignal::Stop) return;
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
        changed.notify_all();
      });
  return 0;
}
