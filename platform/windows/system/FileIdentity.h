#pragma once
// A file's identity read through a handle already open.
#include <windows.h>

#include <optional>

#include "platform/FolderRights.h"

namespace platform::win32 {

std::optional<FileIdentity> IdentityOfHandle(HANDLE h);

}  // namespace platform::win32
