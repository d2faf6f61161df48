/*
 * Answers file-system questions by path and wraps a POSIX descriptor in File. Reads go through
 * ReadFully, which loops over short reads and EINTR; writes loop until every byte is out.
 * File::Open gives a file it newly creates to the folder's owner. ReadWholeFile enforces a byte
 * limit, and OverwriteFile rewrites an existing file in place and syncs it to disk.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/Clock.h"
#include "platform/NewFile.h"
#include "system/FolderOwner.h"
#include "system/LocalTime.h"

namespace platform {

namespace {

// Reads until size bytes are in or the file ends, going on after interruptions; readSome(at, n,
// done) reads at most n bytes to at, done bytes having been read. The error only when nothing
// could be read.
template <typename ReadSome>
Result<std::size_t> ReadFully(void* buffer, std::size_t size, ReadSome readSome) {
  std::size_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < size) {
    // done is passed so that positional reads can compute their offset.
    const ssize_t n = readSome(p + done, size - done, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error after some bytes returns the count so far, which looks like an early end of file.
      if (done > 0) break;
      return SystemError(errno);
    }
    // End of file: the result may be smaller than size.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

Error NotOpen() {
  return SystemError(EBADF);
}

// The error of the last system call, with a text that names what was done to which file.
Error FileError(const char* what, const std::string& path) {
  // errno is saved first because building the text could change it.
  const int e = errno;
  return SystemError(e, std::string(what) + " " + path + ": " + std::strerror(e));
}

}  // namespace

int32_t FileAge(const std::string& path) {
  struct stat st {};
  // Returns -1 when stat fails; otherwise the modification time in local time, in DOS packing.
  if (stat(path.c_str(), &st) != 0) return -1;
  return PackDosDateTime(LocalTimeOf(st.st_mtime));
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows links, and anything but a folder counts, devices included.
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string FileStateText(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::string();
  // Useful only for equality: nanoseconds are not zero-padded, so {100 s, 5 ns} shows as "100.5".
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

Result<File> File::Open(const std::string& path, Mode mode) {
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
  // Checked before open so that only a file this call creates is handed to the folder owner; an
  // existing file keeps its owner.
  const bool creates = (flags & O_CREAT) != 0 && !EntryExists(path);
  File f;
  // Mode 0644 is further narrowed by the process umask.
  f.fd_ = ::open(path.c_str(), flags, 0644);
  if (f.fd_ < 0) return SystemError(errno);
  if (creates) {
    if (const int error = GiveNewFileToFolderOwner(f.fd_, path); error != 0)
      return SystemError(error);
  }
  return f;
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<std::string> File::PathToItself() const {
  if (fd_ < 0) return NotOpen();
  // The system's own link to the open file: opening it reaches the file, never a name's new owner.
  return "/proc/self/fd/" + std::to_string(fd_);
}

Result<std::size_t> File::Read(void* buffer, std::size_t size) {
  if (fd_ < 0) return NotOpen();
  return ReadFully(buffer, size,
                   [this](char* p, std::size_t n, std::size_t) { return ::read(fd_, p, n); });
}

Result<std::size_t> File::ReadAt(void* buffer, std::size_t size, uint64_t offset) {
  if (fd_ < 0) return NotOpen();
  return ReadFully(buffer, size, [this, offset](char* p, std::size_t n, std::size_t done) {
    // pread at offset + done leaves the descriptor's file position unchanged.
    return ::pread(fd_, p, n, static_cast<off_t>(offset + done));
  });
}

Result<void> File::Write(const void* data, std::size_t size) {
  if (fd_ < 0) return NotOpen();
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError(errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> File::AppendWhole(const void* data, std::size_t size) {
  if (fd_ < 0) return NotOpen();
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  // start is the offset where this call's bytes begin, worked out after the first write. For
  // example, a position of 5000 after writing 200 bytes gives 4800, and on failure the file is
  // truncated back to it. A write of 0 bytes counts as ENOSPC.
  off_t start = -1;
  while (done < size) {
    ssize_t n = ::write(fd_, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : ENOSPC;
      // In append mode the position is the end of what this call wrote.
      if (done > 0 && start >= 0 && ::ftruncate(fd_, start) != 0) error = errno;
      return SystemError(error);
    }
    if (done == 0) {
      off_t end = ::lseek(fd_, 0, SEEK_CUR);
      start = end >= 0 ? end - n : -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> File::SeekToStart() {
  if (fd_ < 0) return NotOpen();
  // lseek returns the new offset, which must be 0 here.
  if (::lseek(fd_, 0, SEEK_SET) != 0) return SystemError(errno);
  return {};
}

Result<uint64_t> File::Size() const {
  if (fd_ < 0) return NotOpen();
  struct stat st {};
  if (fstat(fd_, &st) != 0) return SystemError(errno);
  return static_cast<uint64_t>(st.st_size);
}

Result<std::string> ReadWholeFile(const std::string& path) {
  // One less than max_size, so the limit + 1 below cannot overflow.
  return ReadWholeFile(path, std::string().max_size() - 1);
}

Result<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  Result<File> f = File::Open(path, File::Mode::Read);
  if (!f) return f.error();
  std::string content;
  char buf[65536];
  for (;;) {
    // One byte beyond the limit shows that the file is larger.
    const std::size_t wanted = std::min(sizeof buf, limit + 1 - content.size());
    Result<std::size_t> n = f.value().Read(buf, wanted);
    if (!n) return n.error();
    if (n.value() == 0) break;
    content.append(buf, n.value());
    if (content.size() > limit) {
      Error error =
          SystemError(EFBIG, path + " is larger than " + std::to_string(limit) + " bytes");
      error.code = ErrorCode::TooLarge;
      return error;
    }
  }
  return content;
}

Result<void> OverwriteFile(const std::string& path, const void* data, std::size_t size) {
  // No O_CREAT, so the file must exist; O_NOFOLLOW refuses a link as the last name. There is no
  // O_TRUNC: bytes are overwritten first and trimmed afterwards, so a failed write leaves the old
  // bytes beyond those written.
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  // FileError reads errno before close runs, so the reported error is the failing call's.
  auto fail = [&](const char* what) {
    Error error = FileError(what, path);
    if (fd >= 0) ::close(fd);
    return error;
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
  // Removes old content beyond the new size when the file was longer.
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return fail("cannot shorten");
  if (fsync(fd) != 0) return fail("cannot complete");
  if (::close(fd) != 0) {
    // The descriptor is gone after close, so fail must not close it again.
    fd = -1;
    return fail("cannot complete");
  }
  return {};
}

Result<void> RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return SystemError(errno);
  return {};
}

}  // namespace platform
