#include "platform/FileTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace platform {
namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

bool Fail(int* error, int value) {
  if (error) *error = value;
  return false;
}

// Copies the bytes; with flush the copy is on disk before this returns.
bool CopyBytes(const std::string& from, const std::string& to, bool flush, int* error) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (in.fd < 0) return Fail(error, errno);
  struct stat st {};
  if (fstat(in.fd, &st) != 0) return Fail(error, errno);
  if (!S_ISREG(st.st_mode)) return Fail(error, EINVAL);
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.fd < 0) return Fail(error, errno);
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(in.fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(error, errno);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out.fd, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return Fail(error, errno);
      done += w;
    }
  }
  if (flush && fsync(out.fd) != 0) return Fail(error, errno);
  if (::close(out.Release()) != 0) return Fail(error, errno);
  return true;
}

}  // namespace

bool CopyFileReplacing(const std::string& from, const std::string& to, int* error) {
  return CopyBytes(from, to, false, error);
}

bool RenameNoReplace(const std::string& from, const std::string& to, int* error) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  return Fail(error, errno);
}

bool MoveFileReplacing(const std::string& from, const std::string& to, int* error) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return Fail(error, errno);
  if (!CopyBytes(from, to, true, error)) {
    ::unlink(to.c_str());
    return false;
  }
  if (::unlink(from.c_str()) != 0) {
    int e = errno;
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
