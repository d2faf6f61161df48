#include "platform/Lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/Error.h"
#include "system/NamedLockFiles.h"

namespace platform {

Result<std::unique_ptr<Lock>> Lock::OnFolder(const std::string& folder, int waitMilliseconds) {
  // The folder itself carries the lock: it needs only the right to read the folder, and leaves no
  // file behind.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return SystemError(
        error, "The folder " + folder + " cannot be opened to lock it: " + SystemError(error).text);
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if ((error != EWOULDBLOCK && error != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      if (error == EWOULDBLOCK)
        return Error{ErrorCode::Busy, error,
                     "Another program keeps the folder " + folder + " locked for more than " +
                         std::to_string(waitMilliseconds / 1000) + " s"};
      return SystemError(error,
                         "The folder " + folder + " cannot be locked: " + SystemError(error).text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::make_unique<Lock>(Key{}, fd, std::string());
}

bool Lock::Knocked() {
  return !removeOnRelease_.empty() && unlink((removeOnRelease_ + kKnockSuffix).c_str()) == 0;
}

Lock::~Lock() {
  // A named lock's file goes first, while it is still locked (see NamedLock.cpp).
  if (!removeOnRelease_.empty()) {
    unlink((removeOnRelease_ + kKnockSuffix).c_str());
    unlink(removeOnRelease_.c_str());
  }
  close(static_cast<int>(handle_));
}

}  // namespace platform
