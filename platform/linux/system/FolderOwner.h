#pragma once
// Files that root writes into a folder of another account belong to that account: an
// administrator's command (the shell run with sudo, a service installation) must not leave a log,
// settings or channel file behind that the service's own account can no longer write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

// Gives the new file open as fd, created at path, to the owner of its folder when this process
// is root and the folder belongs to another account; 0, or the system's error number.
inline int GiveNewFileToFolderOwner(int fd, const std::string& path) {
  if (::geteuid() != 0) return 0;
  const std::string::size_type slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return errno;
  if (st.st_uid == 0) return 0;
  return ::fchown(fd, st.st_uid, st.st_gid) == 0 ? 0 : errno;
}

}  // namespace platform
