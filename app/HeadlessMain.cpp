// Spoolwatch without its setup window: with arguments the administrators' shell interface, without
// them the service when the service manager started this process, else the scanning in the
// foreground of a console.
#include <optional>

#include "app/Entry.h"
#include "app/Shell.h"
#include "platform/Memory.h"

int main(int argc, char** argv) {
  platform::ReturnLargeBlocksAtOnce();
  if (const std::optional<int> shell = RunShellOfProgram(argc, argv)) return *shell;
  EntryOptions options;
  options.display = false;
  options.runScanning = [](C_Kernel& kernel) { kernel.StartScanning(); };
  return RunEntry(options);
}
