// Spoolwatch: an unattended print server. Started without arguments the same executable runs as
// the desktop application or as the service; with arguments it is the administrators' shell
// interface (`spoolwatcher --help`).
#include <optional>

#include "app/Entry.h"
#include "app/Shell.h"
#include "platform/Memory.h"
#include "window/SetupWindowMain.h"

int main(int argc, char** argv) {
  platform::ReturnLargeBlocksAtOnce();
  if (const std::optional<int> shell = RunShellOfProgram(argc, argv)) return *shell;
  EntryOptions options;
  options.display = DisplayAvailable();
  options.runScanning = [](C_Kernel& kernel) { kernel.StartScanning(); };
  // The desktop role: the setup window on the kernel and service wrapper the entry created.
  options.runWindow = [](C_Kernel& kernel, C_KNTService& service, platform::Lock& desktopLock) {
    return RunSetupWindow(kernel, service, desktopLock);
  };
  return RunEntry(options);
}
