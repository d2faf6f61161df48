#include "platform/ProcessLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace platform {

namespace {

// A folder of this user that nobody else may create files in, named without following a link.
bool PrivateFolder(const std::string& path) {
  struct stat folder {};
  return !path.empty() && path[0] == '/' && lstat(path.c_str(), &folder) == 0 &&
         S_ISDIR(folder.st_mode) && folder.st_uid == getuid() &&
         (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The user's home folder from the account database (not from the environment, so that every
// start of the user finds the same lock).
std::optional<std::string> PrivateHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !entry.pw_dir || !PrivateFolder(entry.pw_dir)) {
    return std::nullopt;
  }
  return std::string(entry.pw_dir);
}

// The user's runtime folder: the session's XDG_RUNTIME_DIR, else the one the login manager makes
// under /run/user. Either only when it is the user's own and private.
std::optional<std::string> RuntimeFolder() {
  if (const char* given = std::getenv("XDG_RUNTIME_DIR"); given && PrivateFolder(given))
    return std::string(given);
  const std::string standard = "/run/user/" + std::to_string(getuid());
  if (PrivateFolder(standard)) return standard;
  return std::nullopt;
}

// A file in the private folder, locked with flock: its descriptor, or -1 when another holder has
// it. The holder removes it when it lets go, so a process that locked the file just before it was
// removed sees that the name no longer leads to its file and tries again on the new one.
Result<int> LockFile(const std::string& path) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return SystemError(errno);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      close(fd);
      if (error == EWOULDBLOCK) return -1;
      return SystemError(error);
    }
    struct stat locked {};
    struct stat named {};
    if (fstat(fd, &locked) == 0 && lstat(path.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
      return fd;
    }
    close(fd);
  }
  return -1;
}

// The lock's file name: the name with every character that could leave the folder replaced.
std::string LockFileName(const std::string& name) {
  std::string file = ".spoolwatch-lock-";
  for (char c : name) file += c == '/' ? '_' : c;
  return file;
}

}  // namespace

Result<std::unique_ptr<ProcessLock>> ProcessLock::TryAcquire(const std::string& name) {
  std::string tried;
  int error = 0;
  // A read-only home, for one, leaves the runtime folder to serve.
  for (const std::optional<std::string>& folder : {PrivateHome(), RuntimeFolder()}) {
    if (!folder) continue;
    const std::string path = *folder + "/" + LockFileName(name);
    const Result<int> fd = LockFile(path);
    if (fd && *fd >= 0) return std::make_unique<ProcessLock>(Key{}, *fd, path);
    if (fd) return std::unique_ptr<ProcessLock>();
    error = fd.error().systemCode;
    tried += (tried.empty() ? "" : ", ") + path + " (" + fd.error().text + ")";
  }
  if (!tried.empty()) return SystemError(error, "The lock cannot be made in " + tried);
  return Error{ErrorCode::AccessDenied, 0,
               "There is no private folder for the lock of user " + std::to_string(getuid()) +
                   ": neither the home folder nor XDG_RUNTIME_DIR nor /run/user/" +
                   std::to_string(getuid()) + " is a folder of the user that only they can write"};
}

ProcessLock::~ProcessLock() {
  // The name goes first, while the file is still locked (see LockFile).
  unlink(path_.c_str());
  close(static_cast<int>(handle_));
}

}  // namespace platform
