#include "platform/Accounts.h"

#include "platform/FolderRights.h"
#include "system/Security.h"
#include "system/Win32.h"

namespace platform {

bool AccountExists(const std::string& name) {
  return !win32::SidOfAccount(name).empty();
}

// Answered for this process's own account by the system's access check; another account's
// rights would need its token, which only a logon with its password gives.
Result<bool> AccountMayWriteFolder(const std::string& name, const std::string& folder) {
  const win32::Sid sid = win32::SidOfAccount(name);
  if (sid.empty()) return Error{ErrorCode::NotFound, 0, "The account " + name + " is unknown"};
  const win32::Sid self = win32::CurrentUserSid();
  if (self.empty() || !EqualSid(const_cast<BYTE*>(sid.data()), const_cast<BYTE*>(self.data())))
    return Error{ErrorCode::Other, 0,
                 "Whether the account " + name + " may write " + folder +
                     " can only be told by a process that runs under it"};
  return CheckFolderTakesFiles(folder).verdict == FolderCheck::Verdict::Usable;
}

}  // namespace platform
