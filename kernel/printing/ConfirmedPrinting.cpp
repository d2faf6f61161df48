// The kernel's operations of confirmed printing; the held copies themselves are HeldCopies'.
#include <algorithm>
#include <memory>

#include "kernel/Kernel.h"
#include "platform/Directory.h"
#include "platform/Text.h"
#include "printing/HeldCopies.h"

void C_Kernel::FollowHeldJobs() {
  Held->Follow();
}

std::vector<HeldPrintFile> C_Kernel::HeldPrintFiles() const {
  return HeldCopies::ReadFolder(Held->SentFolder());
}

std::vector<std::string> C_Kernel::FailedPrintFiles() const {
  std::vector<std::string> files;
  const std::string folder = Held->FailedFolder();
  platform::Result<platform::RegularFileListing> listing =
      platform::RegularFileListing::Open(folder);
  if (!listing) return files;
  std::string name;
  while (listing->Next(name)) files.push_back(folder + "/" + name);
  std::sort(files.begin(), files.end());
  return files;
}
