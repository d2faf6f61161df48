#pragma once
// Files the program creates in folders that others may write (archive folders, channel folders,
// the application's Temp and its held and failed copies). A name someone else chose is never
// opened: the content goes into a new file under a temporary name of its own in the same folder
// (O_CREAT|O_EXCL|O_NOFOLLOW, so neither a planted file nor a planted link is ever written
// through), is complete there, and the file is then renamed onto its final name. The rename
// replaces whatever entry bears the final name, a link included, and never follows it. A failure
// or a kill before the rename leaves the final name as it was; a failure removes the temporary
// file, a kill leaves it under a name that IsTemporaryName recognises. Paths are UTF-8.
#include <cstddef>
#include <functional>
#include <string>

#include "platform/FolderRights.h"
#include "platform/Result.h"

namespace platform {

// Whether syncing to disk is part of the operation: wanted where the copy replaces the only other
// instance of the data (a move), not for scratch copies.
enum class Durability { Scratch, Flushed };

// Whose the copy is: the program's own (read and written by its owner alone, whatever the source
// allowed), or the source's moved elsewhere (its mode bits go with it).
enum class CopyAccess { OwnerOnly, KeepMode };

// Copies a regular file (the source is not followed when it is a link, and never waited for: a
// FIFO or device in its place is refused at once) to `to` through a new temporary file in to's
// folder. The modification time goes with the content, the mode bits as `access` says. On failure
// nothing is left behind. (Data in memory is written the same way by WriteFileReplacing, Files.h.)
// `taken`, when given, receives the source as it was opened, before any of it was read; a source
// whose identity has changed by the end of the copy (it was written to meanwhile) fails the copy
// with ErrorCode::Busy. `opened`, when given, runs once the source is open, before it is read.
Result<void> CopyToNewFile(const std::string& from, const std::string& to, Durability durability,
                           CopyAccess access, FileIdentity* taken = nullptr,
                           const std::function<void()>& opened = {});

// Whether anything bears the name: a file, a folder, a link (dangling or not). Never follows a
// link, so a planted link counts as a taken name.
bool EntryExists(const std::string& path);

// Whether a file name (without folder) is one of the temporary names above.
bool IsTemporaryName(const std::string& name);

}  // namespace platform
