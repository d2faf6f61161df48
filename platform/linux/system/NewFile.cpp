#include "platform/NewFile.h"

#include <cstring>

#include "TemporaryName.h"
#include "platform/Files.h"
#include "system/Descriptor.h"
#include "system/FolderOwner.h"
#include "system/NewFileAt.h"
#include "system/StatIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

namespace platform {
namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A new file under a temporary name in a folder; removed again unless it was renamed into place.
// The folder is a path, or an open folder (`dir`, with `folder` empty) whose handle every name is
// taken relative to.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& folder, mode_t mode) : TemporaryFile(AT_FDCWD, folder, mode) {}
  TemporaryFile(int dir, const std::string& folder, mode_t mode) : dir_(dir), fd_(-1) {
    std::random_device random;
    for (int attempt = 0; attempt < 32; ++attempt) {
      char unique[48];
      std::snprintf(unique, sizeof unique, "%s%d-%08x%08x%s", kTemporaryPrefix,
                    static_cast<int>(getpid()), random(), random(), kTemporarySuffix);
      path_ = folder.empty() ? std::string(unique) : folder + "/" + unique;
      const int fd =
          ::openat(dir_, path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0) {
        fd_.Reset(fd);
        return;
      }
      error_ = errno;
      // Only a clash with an existing name is worth another name.
      if (error_ != EEXIST) break;
    }
    tried_ = path_;
    path_.clear();
  }
  ~TemporaryFile() {
    if (!path_.empty() && !renamed_) ::unlinkat(dir_, path_.c_str(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool IsOpen() const { return fd_.get() >= 0; }
  // Why the file could not be made.
  Error OpenError() const {
    return SystemError(error_, "cannot create " + tried_ + ": " + std::strerror(error_));
  }
  int Descriptor() const { return fd_.get(); }

  Result<void> Write(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_.get(), data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Failed("cannot write", n < 0 ? errno : ENOSPC);
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return {};
  }

  // Completes the file and gives it its final name.
  Result<void> Commit(const std::string& finalPath, Durability durability) {
    if (durability == Durability::Flushed && ::fsync(fd_.get()) != 0)
      return Failed("cannot complete", errno);
    if (!fd_.Close()) return Failed("cannot complete", errno);
    if (::renameat(dir_, path_.c_str(), dir_, finalPath.c_str()) != 0)
      return Failed("cannot rename", errno);
    renamed_ = true;
    if (durability == Durability::Flushed) {
      // The new name is on disk too before the caller lets the data's other instance go.
      if (dir_ != AT_FDCWD) {
        ::fsync(dir_);
      } else {
        Fd folder(::open(FolderOf(finalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0) ::fsync(folder.get());
      }
    }
    return {};
  }

 private:
  Error Failed(const char* what, int systemCode) const {
    return SystemError(systemCode,
                       std::string(what) + " " + path_ + ": " + std::strerror(systemCode));
  }

  int dir_;
  Fd fd_;
  std::string path_;
  std::string tried_;  // the last name tried when none could be created
  int error_ = 0;
  bool renamed_ = false;
};

}  // namespace

Result<void> CopyToNewFile(const std::string& from, const std::string& to, Durability durability,
                           CopyAccess access, FileIdentity* taken,
                           const std::function<void()>& opened) {
  return CopyToNewFileAt(AT_FDCWD, from, AT_FDCWD, to, durability, access, taken, opened);
}

Result<void> CopyToNewFileAt(int fromDir, const std::string& from, int toDir, const std::string& to,
                             Durability durability, CopyAccess access, FileIdentity* taken,
                             const std::function<void()>& opened, File* copy) {
  // Opened without waiting: a FIFO put in a file's place would otherwise block the opener until
  // someone writes to it.
  Fd in(::openat(fromDir, from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (in.get() < 0) return SystemError(errno);
  struct stat st {};
  if (fstat(in.get(), &st) != 0) return SystemError(errno);
  if (!S_ISREG(st.st_mode)) return SystemError(EINVAL, "it is not a regular file");
  if (::fcntl(in.get(), F_SETFL, O_RDONLY) != 0) return SystemError(errno);
  if (taken) *taken = IdentityOfStat(st);
  if (opened) opened();
  const mode_t mode = access == CopyAccess::OwnerOnly ? 0600 : st.st_mode & 0777;
  TemporaryFile out(toDir, toDir == AT_FDCWD ? FolderOf(to) : std::string(), mode);
  // A copy's failure is told by the system's text alone: the temporary name means nothing to
  // its reader.
  auto plain = [](const Result<void>& failed) { return SystemError(failed.error().systemCode); };
  if (!out.IsOpen()) return SystemError(out.OpenError().systemCode);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemError(errno);
    if (n == 0) break;
    if (Result<void> written = out.Write(buffer.data(), static_cast<std::size_t>(n)); !written)
      return plain(written);
  }
  // A file written to while it was read gives a copy of neither content: it is being written.
  if (struct stat after{};
      taken && (fstat(in.get(), &after) != 0 || !(IdentityOfStat(after) == *taken))) {
    return Error{ErrorCode::Busy, 0, "the file changed while it was copied"};
  }
  // The creation mode was filtered by the umask; set as asked.
  ::fchmod(out.Descriptor(), mode);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out.Descriptor(), times);
  // The copy's own descriptor outlives its naming: nobody can put another file in its place for
  // the reader.
  File kept;
  if (copy) {
    kept = File::Adopt(::fcntl(out.Descriptor(), F_DUPFD_CLOEXEC, 0));
    if (!kept.IsOpen()) return SystemError(errno);
  }
  if (Result<void> committed = out.Commit(to, durability); !committed) return plain(committed);
  if (copy) *copy = std::move(kept);
  return {};
}

Result<void> WriteFileReplacing(const std::string& path, const void* data, std::size_t size) {
  TemporaryFile out(FolderOf(path), 0644);
  if (!out.IsOpen()) return out.OpenError();
  // Keep the permissions of the file being replaced, and its owner when root replaces it (an
  // administrator's command must not take a service's own files away from it).
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (::geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0) &&
        ::fchown(out.Descriptor(), st.st_uid, st.st_gid) != 0)
      return SystemError(errno);
    ::fchmod(out.Descriptor(), st.st_mode & 07777);
  } else if (const int error = GiveNewFileToFolderOwner(out.Descriptor(), path); error != 0) {
    return SystemError(error);
  }
  if (Result<void> written = out.Write(static_cast<const char*>(data), size); !written)
    return written;
  return out.Commit(path, Durability::Flushed);
}

bool EntryExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace platform
