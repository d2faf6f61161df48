#pragma once
// CopyToNewFile (NewFile.h) with both ends relative to open folders: `fromDir` and `toDir` are
// folder descriptors (or AT_FDCWD, the paths then being whole paths). With an open `toDir`, `to`
// is a name in it and the temporary file is made there too.
#include <functional>
#include <string>

#include "platform/Files.h"
#include "platform/NewFile.h"

namespace platform {

Result<void> CopyToNewFileAt(int fromDir, const std::string& from, int toDir, const std::string& to,
                             Durability durability, CopyAccess access,
                             FileIdentity* taken = nullptr,
                             const std::function<void()>& opened = {}, File* copy = nullptr);

}  // namespace platform

namespace platform {

// MoveFileReplacing (FileTransfer.h) with both ends relative to open folders, as above.
Result<void> MoveReplacingAt(int fromDir, const std::string& from, int toDir,
                             const std::string& to);

}  // namespace platform
