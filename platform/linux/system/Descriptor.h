#pragma once
// A file descriptor owned by one scope: closed when it goes out of it.
#include <unistd.h>

#include <utility>

namespace platform {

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
  // Hands the descriptor on; it is no longer closed here.
  int Release() { return std::exchange(fd_, -1); }
  // Closes now, reporting what close() says (a delayed write error shows here).
  bool Close() { return ::close(Release()) == 0; }

 private:
  int fd_;
};

}  // namespace platform
