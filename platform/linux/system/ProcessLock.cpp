#include "platform/ProcessLock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace platform {

// An abstract UNIX socket bound under the lock's name: only one process can bind a name, and the
// kernel drops the binding with the last descriptor, so a crashed holder never leaves it behind.
std::unique_ptr<ProcessLock> ProcessLock::TryAcquire(const std::string& name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  // The user's own lock of that name: the name followed by the user id.
  const std::string userName = name + "." + std::to_string(getuid());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::size_t len = std::min(userName.size(), sizeof(addr.sun_path) - 1);
  std::memcpy(addr.sun_path + 1, userName.data(), len);
  auto addrLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), addrLen) != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<ProcessLock>(Key{}, fd);
}

ProcessLock::~ProcessLock() {
  close(fd_);
}

}  // namespace platform
