// Spoolwatch: an unattended print server. The same executable runs as the desktop application or
// as the service; it takes no command-line arguments.
#include "app/Entry.h"
#include "window/SetupWindowMain.h"

int main() {
  EntryOptions options;
  int windowExit = 0;
  options.runScanning = [](C_Kernel& kernel) { kernel.StartScanning(); };
  // The desktop role: the setup window on the kernel and service wrapper the entry created.
  options.runWindow = [&windowExit](C_Kernel& kernel) {
    if (kernel.Service) windowExit = RunSetupWindow(kernel, *kernel.Service);
  };
  int exitCode = RunEntry(options);
  return exitCode != 0 ? exitCode : windowExit;
}
