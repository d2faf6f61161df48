#include "platform/FileTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/NewFile.h"

namespace platform {
namespace {

bool Fail(int* error, int value) {
  if (error) *error = value;
  return false;
}

}  // namespace

bool CopyFileReplacing(const std::string& from, const std::string& to, int* error) {
  return CopyToNewFile(from, to, Durability::Scratch, error);
}

bool RenameNoReplace(const std::string& from, const std::string& to, int* error) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  return Fail(error, errno);
}

bool MoveFileReplacing(const std::string& from, const std::string& to, int* error) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return Fail(error, errno);
  // Across file systems: a complete copy is on disk under its final name before the source goes.
  if (!CopyToNewFile(from, to, Durability::Flushed, error)) return false;
  if (::unlink(from.c_str()) != 0) {
    const int e = errno;
    // The source stays: take the copy back so the file is not in both places.
    ::unlink(to.c_str());
    return Fail(error, e);
  }
  return true;
}

bool MakeFolderIfMissing(const std::string& path, int* error) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  return Fail(error, errno);
}

}  // namespace platform
