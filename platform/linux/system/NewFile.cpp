#include "platform/NewFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

namespace platform {
namespace {

constexpr char kTemporaryPrefix[] = ".spoolwatch-";
constexpr char kTemporarySuffix[] = ".part";

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now, reporting what close() says (a delayed write error shows here).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool Fail(int* error, int value) {
  if (error) *error = value;
  return false;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A new file under a temporary name in a folder; removed again unless it was renamed into place.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& folder, mode_t mode) : fd_(-1) {
    std::random_device random;
    for (int attempt = 0; attempt < 32; ++attempt) {
      char unique[48];
      std::snprintf(unique, sizeof unique, "%s%d-%08x%08x%s", kTemporaryPrefix,
                    static_cast<int>(getpid()), random(), random(), kTemporarySuffix);
      path_ = folder + "/" + unique;
      const int fd =
          ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0) {
        fd_.Reset(fd);
        return;
      }
      error_ = errno;
      // Only a clash with an existing name is worth another name.
      if (error_ != EEXIST) break;
    }
    path_.clear();
  }
  ~TemporaryFile() {
    if (!path_.empty() && !renamed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool IsOpen() const { return fd_.get() >= 0; }
  int Error() const { return error_; }
  int Descriptor() const { return fd_.get(); }

  bool Write(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_.get(), data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail(&error_, errno);
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  // Completes the file and gives it its final name.
  bool Commit(const std::string& finalPath, Durability durability) {
    if (durability == Durability::Flushed && ::fsync(fd_.get()) != 0) return Fail(&error_, errno);
    if (!fd_.Close()) return Fail(&error_, errno);
    if (::rename(path_.c_str(), finalPath.c_str()) != 0) return Fail(&error_, errno);
    renamed_ = true;
    if (durability == Durability::Flushed) {
      // The new name is on disk too before the caller lets the data's other instance go.
      Fd folder(::open(FolderOf(finalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (folder.get() >= 0) ::fsync(folder.get());
    }
    return true;
  }

 private:
  Fd fd_;
  std::string path_;
  int error_ = 0;
  bool renamed_ = false;
};

}  // namespace

bool CopyToNewFile(const std::string& from, const std::string& to, Durability durability,
                   int* error) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (in.get() < 0) return Fail(error, errno);
  struct stat st {};
  if (fstat(in.get(), &st) != 0) return Fail(error, errno);
  if (!S_ISREG(st.st_mode)) return Fail(error, EINVAL);
  TemporaryFile out(FolderOf(to), st.st_mode & 0777);
  if (!out.IsOpen()) return Fail(error, out.Error());
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(error, errno);
    if (n == 0) break;
    if (!out.Write(buffer.data(), static_cast<std::size_t>(n))) return Fail(error, out.Error());
  }
  // The creation mode was filtered by the umask; the copy keeps the source's bits.
  ::fchmod(out.Descriptor(), st.st_mode & 0777);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out.Descriptor(), times);
  if (!out.Commit(to, durability)) return Fail(error, out.Error());
  return true;
}

bool WriteNewFile(const std::string& to, const void* data, std::size_t size, Durability durability,
                  int* error) {
  TemporaryFile out(FolderOf(to), 0644);
  if (!out.IsOpen()) return Fail(error, out.Error());
  if (!out.Write(static_cast<const char*>(data), size) || !out.Commit(to, durability)) {
    return Fail(error, out.Error());
  }
  return true;
}

bool EntryExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsTemporaryName(const std::string& name) {
  const std::string prefix = kTemporaryPrefix;
  const std::string suffix = kTemporarySuffix;
  return name.size() > prefix.size() + suffix.size() &&
         name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace platform
