// The kernel's operations of confirmed printing; the held copies themselves are HeldCopies'.
#include <algorithm>
#include <memory>

#include "KernelState.h"
#include "kernel/HeldPrintFile.h"
#include "kernel/Kernel.h"
#include "platform/Directory.h"
#include "platform/NewFile.h"
#include "platform/Text.h"
#include "printing/HeldCopies.h"

void C_Kernel::FollowHeldJobs() {
  state_->Held->Follow();
}

void C_Kernel::FollowHeldJobsWhenDue() {
  state_->Held->FollowWhenDue();
}

std::vector<HeldPrintFile> HeldPrintFiles(const C_Kernel& kernel) {
  return HeldCopies::ReadFolder(StateOf(kernel).Held->SentFolder());
}

std::vector<std::string> FailedPrintFiles(const C_Kernel& kernel) {
  std::vector<std::string> files;
  const std::string folder = StateOf(kernel).Held->FailedFolder();
  platform::Result<platform::RegularFileListing> listing =
      platform::RegularFileListing::Open(folder);
  if (!listing) return files;
  std::string name;
  while (listing->Next(name)) {
    // A copy cut short by a stop is no failed print; it goes at the next start.
    if (!platform::IsTemporaryName(name)) files.push_back(folder + "/" + name);
  }
  std::sort(files.begin(), files.end());
  return files;
}
