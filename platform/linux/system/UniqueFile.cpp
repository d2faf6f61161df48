#include "platform/UniqueFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace platform {

std::optional<std::string> CreateUniqueFile(const std::string& folder, const std::string& stem,
                                            const std::string& extension, int* error) {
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
      ::close(fd);
      return path;
    }
    lastError = errno;
  }
  if (error) *error = lastError;
  return std::nullopt;
}

}  // namespace platform
