#include "platform/FileTransfer.h"

#include "platform/NewFile.h"
#include "system/Security.h"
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

Result<void> CopyFileReplacing(const std::string& from, const std::string& to) {
  return CopyToNewFile(from, to, Durability::Scratch, CopyAccess::OwnerOnly);
}

Result<void> CopyFileTaken(const std::string& from, const std::string& to, FileIdentity* taken,
                           const std::function<void()>& opened) {
  return CopyToNewFile(from, to, Durability::Scratch, CopyAccess::OwnerOnly, taken, opened);
}

// An owner-only folder gets a protected access list of its own, also when an older version made
// it open to others.
Result<void> MakeFolderIfMissing(const std::string& path, FolderAccess access) {
  const DWORD attributes = GetFileAttributesW(win32::Wide(path).c_str());
  const bool exists =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (!exists && !CreateDirectoryW(win32::Wide(path).c_str(), nullptr))
    return win32::LastError("Creating the folder " + path);
  if (access == FolderAccess::Shared) return {};
  // Another account's folder stays as it is; the private-folder check refuses it.
  if (exists) {
    Result<win32::SecurityOf> security = win32::SecurityOf::Read(path);
    if (!security) return security.error();
    win32::Sid self = win32::CurrentUserSid();
    if (self.empty() || !EqualSid(security->Owner(), self.data())) return {};
  }
  return win32::MakeOwnerOnly(path);
}

}  // namespace platform
