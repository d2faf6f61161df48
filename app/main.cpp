// Spoolwatch: an unattended print server. The same executable runs as the desktop application or
// as the service; it takes no command-line arguments.
#include "Entry.h"

int main() {
  EntryOptions options;
  options.runScanning = [](C_Kernel& kernel) { kernel.StartScanning(); };
  return RunEntry(options);
}
