#pragma once
// Who may do what to a file or folder: the security descriptors behind the rights checks, and the
// owner-only access the program gives its own folders and copies.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Result.h"

namespace platform::win32 {

// A security identifier held in memory of its own.
using Sid = std::vector<BYTE>;

// The user this process runs as.
Sid CurrentUserSid();
// The user, the local system account and the Administrators group: whom the program trusts with
// its files, as root and its own user on Linux.
bool IsTrustedSid(PSID sid);
// The SID of an account name; empty when the name is unknown.
Sid SidOfAccount(const std::string& name);
// The account's name ("DOMAIN\user") for messages; the SID's string when it has no name.
std::string AccountName(PSID sid);

// A file's or folder's owner and access list as the file system keeps them.
class SecurityOf {
 public:
  static Result<SecurityOf> Read(const std::string& path);
  PSID Owner() const { return owner_; }
  // The rights that someone the program does not trust is granted (FILE_ADD_FILE,
  // FILE_WRITE_DATA …); 0 when only trusted accounts may change it. A missing access list
  // grants everyone everything.
  // `alsoTrusted`, when given, is trusted as well.
  ACCESS_MASK RightsOfOthers(PSID alsoTrusted = nullptr) const;
  // The first untrusted account granted one of `rights`, for messages.
  std::string WhoElseMay(ACCESS_MASK rights, PSID alsoTrusted = nullptr) const;
  // Whether this process's own token is granted all of `rights`.
  Result<bool> Grants(ACCESS_MASK rights) const;

 private:
  std::vector<std::pair<PSID, ACCESS_MASK>> UntrustedGrants(PSID alsoTrusted) const;

  std::shared_ptr<void> descriptor_;  // freed by LocalFree
  PSID owner_ = nullptr;
  PACL dacl_ = nullptr;
  bool hasDacl_ = false;
};

// Gives the file or folder a protected access list (nothing inherited from above) that grants
// full control to the user, the local system account and the Administrators group alone.
Result<void> MakeOwnerOnly(const std::string& path);
Result<void> MakeOwnerOnly(HANDLE handle);

// The rights that let someone change a folder's entries or a file's content or rights.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD |
                                      DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;

}  // namespace platform::win32
