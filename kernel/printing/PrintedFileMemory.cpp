#include "kernel/Kernel.h"
#include "platform/FolderRights.h"
#include "platform/Text.h"

void C_Kernel::RememberPrintedFile(const std::u16string& path,
                                   const platform::FileIdentity& taken) {
  printedFilesLeftBehind_[path] = taken;
}

bool C_Kernel::IsPrintedFileUnchanged(const std::u16string& path) {
  const auto found = printedFilesLeftBehind_.find(path);
  if (found == printedFilesLeftBehind_.end()) return false;
  if (platform::IdentityOf(platform::Utf16ToUtf8(path)) == found->second) return true;
  // Gone, replaced or changed: whatever lies there now is a new file.
  printedFilesLeftBehind_.erase(found);
  return false;
}
