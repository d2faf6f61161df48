#include "platform/SharedLibrary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Files.h"

namespace platform {

namespace {

std::unique_ptr<SharedLibrary> Refuse(SharedLibrary::Refusal kind, const std::string& why,
                                      SharedLibrary::Refusal* refusal, std::string* reason) {
  if (refusal) *refusal = kind;
  if (reason) *reason = why;
  return nullptr;
}

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

bool TrustedOwner(const struct stat& info) {
  return info.st_uid == 0 || info.st_uid == geteuid();
}

}  // namespace

std::unique_ptr<SharedLibrary> SharedLibrary::LoadTrusted(const std::string& path, Refusal* refusal,
                                                          std::string* reason) {
  // Checked and loaded under its real name: no link in the way can point elsewhere meanwhile.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return Refuse(Refusal::Missing, path + ": " + ErrorText(errno), refusal, reason);
  const std::string real = resolved.get();
  Descriptor file{open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  struct stat info {};
  if (file.fd < 0 || fstat(file.fd, &info) != 0)
    return Refuse(Refusal::Missing, path + ": " + ErrorText(errno), refusal, reason);
  if (!S_ISREG(info.st_mode))
    return Refuse(Refusal::Untrusted, path + " is not a regular file", refusal, reason);
  if (!TrustedOwner(info))
    return Refuse(Refusal::Untrusted,
                  path + " belongs to user " + std::to_string(info.st_uid) +
                      ", neither to root nor to the user this program runs as",
                  refusal, reason);
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return Refuse(Refusal::Untrusted, path + " may be changed by others than its owner", refusal,
                  reason);
  // Whoever may change the folder may put another file under the name between check and load.
  const std::string folder = real.substr(0, std::max<std::size_t>(real.rfind('/'), 1));
  struct stat folderInfo {};
  if (stat(folder.c_str(), &folderInfo) != 0)
    return Refuse(Refusal::Missing, folder + ": " + ErrorText(errno), refusal, reason);
  const bool othersMayReplace =
      (folderInfo.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folderInfo.st_mode & S_ISVTX) == 0;
  if (!TrustedOwner(folderInfo) || othersMayReplace)
    return Refuse(Refusal::Untrusted,
                  "the folder " + folder + " of " + path +
                      " may be changed by others than root or the user this program runs as",
                  refusal, reason);
  void* handle = dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = dlerror();
    return Refuse(Refusal::NotLoadable, text ? text : path + ": cannot be loaded", refusal, reason);
  }
  if (refusal) *refusal = Refusal::None;
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() {
  dlclose(handle_);
}

SharedLibrary::Function SharedLibrary::Find(const std::string& name) const {
  void* symbol = dlsym(handle_, name.c_str());
  Function function = nullptr;
  static_assert(sizeof function == sizeof symbol);
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

}  // namespace platform
