#include "platform/FileTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/NewFile.h"
#include "system/NewFileAt.h"

namespace platform {

Result<void> CopyFileReplacing(const std::string& from, const std::string& to) {
  return CopyToNewFile(from, to, Durability::Scratch, CopyAccess::OwnerOnly);
}

Result<void> CopyFileTaken(const std::string& from, const std::string& to, FileIdentity* taken,
                           const std::function<void()>& opened) {
  return CopyToNewFile(from, to, Durability::Scratch, CopyAccess::OwnerOnly, taken, opened);
}

Result<void> RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    return SystemError(errno);
  return {};
}

Result<void> MoveFileReplacing(const std::string& from, const std::string& to) {
  return MoveReplacingAt(AT_FDCWD, from, AT_FDCWD, to);
}

Result<void> MoveReplacingAt(int fromDir, const std::string& from, int toDir,
                             const std::string& to) {
  if (::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0) return {};
  if (errno != EXDEV) return SystemError(errno);
  // Across file systems: a complete copy is on disk under its final name before the source goes.
  if (Result<void> copied =
          CopyToNewFileAt(fromDir, from, toDir, to, Durability::Flushed, CopyAccess::KeepMode);
      !copied)
    return copied;
  if (::unlinkat(fromDir, from.c_str(), 0) != 0) {
    const int e = errno;
    // The source stays: take the copy back so the file is not in both places.
    ::unlinkat(toDir, to.c_str(), 0);
    return SystemError(e);
  }
  return {};
}

Result<void> MakeFolderIfMissing(const std::string& path, FolderAccess access) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // A folder of the program's made open by an older version: closed to others, where it is ours.
    if (access == FolderAccess::OwnerOnly && st.st_uid == geteuid() && (st.st_mode & 077) != 0 &&
        ::chmod(path.c_str(), st.st_mode & 0700) != 0)
      return SystemError(errno);
    return {};
  }
  if (::mkdir(path.c_str(), access == FolderAccess::OwnerOnly ? 0700 : 0755) != 0)
    return SystemError(errno);
  return {};
}

}  // namespace platform
