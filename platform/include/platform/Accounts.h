#pragma once
// The machine's user accounts.
#include <string>

#include "platform/Result.h"

namespace platform {

// A user account of that name (UTF-8) is known to the system.
bool AccountExists(const std::string& name);

// Whether the account `name` (UTF-8) may create and remove files in `folder` and reach it, with
// its own groups, as a process running under it would find (modes and ACLs). Asked as root, any
// account; otherwise only this process's own. An error when it cannot be found out.
Result<bool> AccountMayWriteFolder(const std::string& name, const std::string& folder);

}  // namespace platform
