#pragma once
// Copying and moving whole files. Paths are UTF-8. Both create their destination the way
// NewFile.h describes: never through a name or link someone else planted, never half-written
// under the final name.
#include <string>

namespace platform {

// Copies a regular file, replacing the destination. On failure *error holds the error number and
// the destination is as it was.
bool CopyFileReplacing(const std::string& from, const std::string& to, int* error = nullptr);

// Moves a file, replacing the destination; across file systems it is copied, flushed to disk and
// only then removed from its old place, so a failure never leaves it in neither place.
bool MoveFileReplacing(const std::string& from, const std::string& to, int* error = nullptr);

// Gives a file a new name in the same file system, never replacing a file and never following a
// link at the destination: EEXIST in *error when the name is taken.
bool RenameNoReplace(const std::string& from, const std::string& to, int* error = nullptr);

// Makes a folder unless it exists already; on failure *error holds the error number.
bool MakeFolderIfMissing(const std::string& path, int* error = nullptr);

}  // namespace platform
