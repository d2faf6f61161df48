#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "platform/Clock.h"
#include "system/LocalTime.h"

namespace platform {

namespace {

// Reads until size bytes are in or the file ends, going on after interruptions; readSome(at, n,
// done) reads at most n bytes to at, done bytes having been read. -1 (and error set) when nothing
// could be read.
template <typename ReadSome>
std::ptrdiff_t ReadFully(void* buffer, std::size_t size, int& error, ReadSome readSome) {
  std::size_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < size) {
    const ssize_t n = readSome(p + done, size - done, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return done > 0 ? static_cast<std::ptrdiff_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::ptrdiff_t>(done);
}

}  // namespace

int32_t FileAge(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return PackDosDateTime(LocalTimeOf(st.st_mtime));
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string FileStateText(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::string();
  return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
         std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CurrentDirectory() {
  // A path may be longer than PATH_MAX: the buffer grows until it fits.
  for (std::size_t size = 4096; size <= (std::size_t{1} << 20); size *= 2) {
    std::vector<char> buf(size);
    if (getcwd(buf.data(), buf.size())) return std::string(buf.data());
    if (errno != ERANGE) break;
  }
  return std::string();
}

File File::Open(const std::string& path, Mode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read:
      flags |= O_RDONLY;
      break;
    case Mode::ReadWriteExisting:
      flags |= O_RDWR;
      break;
    case Mode::AppendCreate:
      flags |= O_WRONLY | O_APPEND | O_CREAT;
      break;
    case Mode::WriteTruncateCreate:
      flags |= O_WRONLY | O_TRUNC | O_CREAT;
      break;
  }
  File f;
  f.fd_ = ::open(path.c_str(), flags, 0644);
  f.error_ = f.fd_ < 0 ? errno : 0;
  return f;
}

File::File(File&& other) noexcept : fd_(other.fd_), error_(other.error_) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    error_ = other.error_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  Close();
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::ptrdiff_t File::Read(void* buffer, std::size_t size) {
  if (fd_ < 0) return -1;
  return ReadFully(buffer, size, error_,
                   [this](char* p, std::size_t n, std::size_t) { return ::read(fd_, p, n); });
}

std::ptrdiff_t File::ReadAt(void* buffer, std::size_t size, uint64_t offset) {
  if (fd_ < 0) return -1;
  return ReadFully(buffer, size, error_, [this, offset](char* p, std::size_t n, std::size_t done) {
    return ::pread(fd_, p, n, static_cast<off_t>(offset + done));
  });
}

bool File::Write(const void* data, std::size_t size) {
  if (fd_ < 0) return false;
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool File::AppendWhole(const void* data, std::size_t size) {
  if (fd_ < 0) return false;
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  off_t start = -1;
  while (done < size) {
    ssize_t n = ::write(fd_, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : ENOSPC;
      // In append mode the position is the end of what this call wrote.
      if (done > 0 && start >= 0 && ::ftruncate(fd_, start) != 0) error_ = errno;
      return false;
    }
    if (done == 0) {
      off_t end = ::lseek(fd_, 0, SEEK_CUR);
      start = end >= 0 ? end - n : -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool File::SeekToStart() {
  return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
}

int64_t File::Size() const {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  File f = File::Open(path, File::Mode::Read);
  if (!f.IsOpen()) return std::nullopt;
  std::string content;
  char buf[65536];
  for (;;) {
    std::ptrdiff_t n = f.Read(buf, sizeof buf);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
  }
  return content;
}

bool WriteFileReplacing(const std::string& path, const void* data, std::size_t size,
                        std::string* error) {
  std::random_device rd;
  std::string tmp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(rd() % 100000);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  auto fail = [&](const char* what) {
    int e = errno;
    if (error) *error = std::string(what) + " " + tmp + ": " + std::strerror(e);
    return false;
  };
  if (fd < 0) return fail("cannot create");
  // Keep the permissions of the file being replaced.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  const auto* p = static_cast<const char*>(data);
  std::size_t left = size;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail("cannot write");
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0 || ::close(fd) != 0) {
    fail("cannot complete");
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    fail("cannot rename");
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool OverwriteFile(const std::string& path, const void* data, std::size_t size,
                   std::string* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  auto fail = [&](const char* what) {
    int e = errno;
    if (error) *error = std::string(what) + " " + path + ": " + std::strerror(e);
    if (fd >= 0) ::close(fd);
    return false;
  };
  if (fd < 0) return fail("cannot open");
  const auto* p = static_cast<const char*>(data);
  std::size_t left = size;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot write");
    if (n == 0) {
      errno = ENOSPC;
      return fail("cannot write");
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return fail("cannot shorten");
  if (fsync(fd) != 0) return fail("cannot complete");
  if (::close(fd) != 0) {
    fd = -1;
    return fail("cannot complete");
  }
  return true;
}

bool RemoveFile(const std::string& path, int* error) {
  if (::unlink(path.c_str()) == 0) return true;
  if (error) *error = errno;
  return false;
}

bool MakeDirectory(const std::string& path) {
  return ::mkdir(path.c_str(), 0755) == 0;
}

std::string ErrorText(int error) {
  return std::strerror(error);
}

}  // namespace platform
