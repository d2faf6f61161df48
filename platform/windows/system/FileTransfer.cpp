#include "platform/FileTransfer.h"

#include "system/Win32.h"

namespace platform {

// Within a volume a rename; across volumes the system copies, writes through and only then
// removes the original.
Result<void> MoveFileReplacing(const std::string& from, const std::string& to) {
  if (!MoveFileExW(win32::Wide(from).c_str(), win32::Wide(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
    return win32::LastError("Moving " + from + " to " + to);
  }
  return {};
}

Result<void> RenameNoReplace(const std::string& from, const std::string& to) {
  if (!MoveFileExW(win32::Wide(from).c_str(), win32::Wide(to).c_str(), 0)) {
    return win32::LastError("Renaming " + from + " to " + to);
  }
  return {};
}

}  // namespace platform
