#include "platform/ProcessLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace {

// The user's home folder from the account database (not from the environment, so that every
// start of the user finds the same lock), when nobody else may create files in it.
std::optional<std::string> PrivateHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !entry.pw_dir || entry.pw_dir[0] != '/') {
    return std::nullopt;
  }
  struct stat folder {};
  if (lstat(entry.pw_dir, &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != getuid() ||
      (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::nullopt;
  }
  return std::string(entry.pw_dir);
}

// A file in the user's home, locked with flock. The holder removes it when it lets go, so a
// process that locked the file just before it was removed sees that the name no longer leads to
// its file and tries again on the new one.
enum class FileLock { Taken, Held, Unusable };
FileLock LockFile(const std::string& path, int* lockedFd) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return FileLock::Unusable;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      close(fd);
      return error == EWOULDBLOCK ? FileLock::Held : FileLock::Unusable;
    }
    struct stat locked {};
    struct stat named {};
    if (fstat(fd, &locked) == 0 && lstat(path.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
      *lockedFd = fd;
      return FileLock::Taken;
    }
    close(fd);
  }
  return FileLock::Held;
}

// Without a private home: an abstract UNIX socket bound under the name and the user id. Only one
// process can bind a name and the kernel drops the binding with the last descriptor; its names
// have no owner, though, so another user could take this one first.
int BindSocket(const std::string& name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const std::string userName = name + "." + std::to_string(getuid());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::size_t len = std::min(userName.size(), sizeof(addr.sun_path) - 1);
  std::memcpy(addr.sun_path + 1, userName.data(), len);
  auto addrLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), addrLen) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The lock's file name: the name with every character that could leave the folder replaced.
std::string LockFileName(const std::string& name) {
  std::string file = ".spoolwatch-lock-";
  for (char c : name) file += c == '/' ? '_' : c;
  return file;
}

}  // namespace

std::unique_ptr<ProcessLock> ProcessLock::TryAcquire(const std::string& name) {
  if (const std::optional<std::string> home = PrivateHome()) {
    const std::string path = *home + "/" + LockFileName(name);
    int fd = -1;
    switch (LockFile(path, &fd)) {
      case FileLock::Taken:
        return std::make_unique<ProcessLock>(Key{}, fd, path);
      case FileLock::Held:
        return nullptr;
      case FileLock::Unusable:
        break;  // a read-only home, for one: the socket serves
    }
  }
  const int fd = BindSocket(name);
  if (fd < 0) return nullptr;
  return std::make_unique<ProcessLock>(Key{}, fd, std::string());
}

ProcessLock::~ProcessLock() {
  // The name goes first, while the file is still locked (see LockFile).
  if (!path_.empty()) unlink(path_.c_str());
  close(fd_);
}

}  // namespace platform
