#include "platform/UniqueFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace platform {

namespace {

// Writes all of `content`; false (errno set) when the file did not take it.
bool WriteAll(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Result<std::string> CreateUniqueFile(const std::string& folder, const std::string& stem,
                                     const std::string& extension) {
  return WriteUniqueFile(folder, stem, extension, std::string());
}

Result<std::string> WriteUniqueFile(const std::string& folder, const std::string& stem,
                                    const std::string& extension, const std::string& content) {
  std::random_device rd;
  std::string base = folder;
  if (base.empty() || base.back() != '/') base += '/';
  int lastError = EEXIST;
  // A clash with an existing name only costs another try with a new name.
  for (int attempt = 0; attempt < 32 && lastError == EEXIST; ++attempt) {
    char unique[40];
    std::snprintf(unique, sizeof unique, "-%d-%08x", static_cast<int>(getpid()), rd());
    std::string path = base + stem + unique + extension;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      bool written = WriteAll(fd, content);
      int writeError = errno;
      if (::close(fd) != 0 && written) {
        written = false;
        writeError = errno;
      }
      if (written) return path;
      // A part of the content is no record: nothing is left behind.
      ::unlink(path.c_str());
      return SystemError(writeError);
    }
    lastError = errno;
  }
  return SystemError(lastError);
}

}  // namespace platform
