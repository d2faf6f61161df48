/*
 * Loads a shared library only after the file and its folder pass ownership and permission checks,
 * and looks up functions in it. LoadTrusted resolves the path once and uses that real path for
 * every check and for dlopen. The SharedLibrary owns the handle and closes it when destroyed.
 */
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
#include "platform/ScopeExit.h"

namespace platform {

namespace {

Error Missing(const std::string& what) {
  const int e = errno;
  return SystemError(e, what + ": " + ErrorText(e));
}

Error Untrusted(std::string why) {
  return Error{ErrorCode::Untrusted, 0, std::move(why)};
}

bool TrustedOwner(const struct stat& info) {
  return info.st_uid == 0 || info.st_uid == geteuid();
}

}  // namespace

Result<std::unique_ptr<SharedLibrary>> SharedLibrary::LoadTrusted(const std::string& path) {
  // Checked and loaded under its real name: no link in the way can point elsewhere meanwhile.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return Missing(path);
  const std::string real = resolved.get();
  const int fd = open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // Closes the descriptor on every return. The descriptor serves only the checks, because dlopen
  // opens the file again by name.
  ScopeExit closeFile([fd] {
    if (fd >= 0) close(fd);
  });
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return Missing(path);
  if (!S_ISREG(info.st_mode)) return Untrusted(path + " is not a regular file");
  if (!TrustedOwner(info))
    return Untrusted(path + " belongs to user " + std::to_string(info.st_uid) +
                     ", neither to root nor to the user this program runs as");
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return Untrusted(path + " may be changed by others than its owner");
  // Whoever may change the folder may put another file under the name between check and load.
  const std::string folder = real.substr(0, std::max<std::size_t>(real.rfind('/'), 1));
  struct stat folderInfo {};
  if (stat(folder.c_str(), &folderInfo) != 0) return Missing(folder);
  // A writable folder with the sticky bit set lets others remove or rename only their own entries,
  // so such a folder passes.
  const bool othersMayReplace =
      (folderInfo.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folderInfo.st_mode & S_ISVTX) == 0;
  if (!TrustedOwner(folderInfo) || othersMayReplace)
    return Untrusted("the folder " + folder + " of " + path +
                     " may be changed by others than root or the user this program runs as");
  // RTLD_NOW resolves every symbol now, so an unresolved one fails here and not at a later call.
  // RTLD_LOCAL keeps the library's symbols from libraries loaded later.
  void* handle = dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = dlerror();
    return Error{ErrorCode::Damaged, 0, text ? text : path + ": cannot be loaded"};
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() {
  dlclose(handle_);
}

SharedLibrary::Function SharedLibrary::Find(const std::string& name) const {
  void* symbol = dlsym(handle_, name.c_str());
  Function function = nullptr;
  // The function pointer is taken from dlsym's void* by copying its bytes. A missing name gives
  // null.
  static_assert(sizeof function == sizeof symbol);
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

}  // namespace platform
