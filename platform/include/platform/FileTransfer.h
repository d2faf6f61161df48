#pragma once
// Copying and moving whole files. Paths are UTF-8. Both create their destination the way
// NewFile.h describes: never through a name or link someone else planted, never half-written
// under the final name.
#include <functional>
#include <string>

#include "platform/FolderRights.h"
#include "platform/Result.h"

namespace platform {

// Copies a regular file, replacing the destination, as a copy of the program's own: readable and
// writable by its owner alone. On failure the destination is as it was.
Result<void> CopyFileReplacing(const std::string& from, const std::string& to);

// The same for a file taken for printing: `taken` receives the source as it was opened, before any
// of it was read, and `opened` (a test's seam) runs at that moment. A source written to while it
// was copied fails the copy with ErrorCode::Busy.
Result<void> CopyFileTaken(const std::string& from, const std::string& to, FileIdentity* taken,
                           const std::function<void()>& opened = {});

// Moves a file, replacing the destination; across file systems it is copied (with its mode bits),
// flushed to disk and only then removed from its old place, so a failure never leaves it in
// neither place.
Result<void> MoveFileReplacing(const std::string& from, const std::string& to);

// Gives a file a new name in the same file system, never replacing a file and never following a
// link at the destination: ErrorCode::Exists when the name is taken.
Result<void> RenameNoReplace(const std::string& from, const std::string& to);

// Who may enter a folder the program makes: everyone as the umask allows (a channel's folders,
// where others drop files), or its owner alone (the program's own work folders, which hold copies
// of other people's documents).
enum class FolderAccess { Shared, OwnerOnly };

// Makes a folder unless it exists already. An existing folder of this process's user is closed to
// others when it should be the owner's alone.
Result<void> MakeFolderIfMissing(const std::string& path, FolderAccess access);

}  // namespace platform
