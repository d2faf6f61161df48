#include "platform/FileCompleteness.h"

#include "system/FileCompletenessAt.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

namespace platform {
namespace {

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

struct Dir {
  DIR* dir;
  explicit Dir(DIR* d) : dir(d) {}
  ~Dir() {
    if (dir) closedir(dir);
  }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
};

// Opens the file for reading and writing, refusing links and anything but a regular file. A file
// without any write permission is read-only, even for a process whose rights would pass over it.
int OpenForTest(int dir, const std::string& path, struct stat& st) {
  int fd = ::openat(dir, path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool IsNumber(const char* s) {
  if (!*s) return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
  }
  return true;
}

// Whether a process we may look into has the file open through any descriptor but `ownFd`.
bool OpenInVisibleProcess(const struct stat& file, int ownFd) {
  Dir proc(opendir("/proc"));
  if (!proc.dir) return false;
  const std::string self = std::to_string(getpid());
  while (dirent* p = readdir(proc.dir)) {
    if (!IsNumber(p->d_name)) continue;
    std::string fdDir = std::string("/proc/") + p->d_name + "/fd";
    Dir fds(opendir(fdDir.c_str()));
    if (!fds.dir) continue;
    while (dirent* f = readdir(fds.dir)) {
      if (!IsNumber(f->d_name)) continue;
      if (self == p->d_name && std::atoi(f->d_name) == ownFd) continue;
      struct stat st {};
      if (fstatat(dirfd(fds.dir), f->d_name, &st, 0) != 0) continue;
      if (st.st_dev == file.st_dev && st.st_ino == file.st_ino) return true;
    }
  }
  return false;
}

int64_t Milliseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool QuietFor(const struct stat& st, int quietMs) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t last = Milliseconds(st.st_mtim);
  if (Milliseconds(st.st_ctim) > last) last = Milliseconds(st.st_ctim);
  return Milliseconds(now) - last >= quietMs;
}

bool CompleteWithoutLease(const struct stat& st, int ownFd, int quietMs) {
  return QuietFor(st, quietMs) && !OpenInVisibleProcess(st, ownFd);
}

}  // namespace

bool IsReadOnlyFile(const std::string& path) {
  return IsReadOnlyFileAt(AT_FDCWD, path);
}

bool IsReadOnlyFileAt(int dir, const std::string& path) {
  struct stat st {};
  if (fstatat(dir, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  Fd fd(::openat(dir, path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  return fd.fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS);
}

bool IsFileCompleteWithoutLease(const std::string& path, int quietMs) {
  struct stat st {};
  Fd fd(OpenForTest(AT_FDCWD, path, st));
  if (fd.fd < 0) return false;
  return CompleteWithoutLease(st, fd.fd, quietMs);
}

bool IsFileComplete(const std::string& path, CompletenessMethod* used) {
  return IsFileCompleteAt(AT_FDCWD, path, used);
}

bool IsFileCompleteAt(int dir, const std::string& path, CompletenessMethod* used) {
  if (used) *used = CompletenessMethod::Lease;
  struct stat st {};
  Fd fd(OpenForTest(dir, path, st));
  if (fd.fd < 0) return false;
  if (fcntl(fd.fd, F_SETLEASE, F_WRLCK) == 0) {
    fcntl(fd.fd, F_SETLEASE, F_UNLCK);
    return true;
  }
  // EAGAIN: another open exists. Anything else (no leases on this file system, leases disabled,
  // another owner's file without the lease right): the rule without leases decides.
  if (errno == EAGAIN || errno == EBUSY) return false;
  if (used) *used = CompletenessMethod::NoLease;
  return CompleteWithoutLease(st, fd.fd, kCompletenessQuietMs);
}

}  // namespace platform
