/*
 * Maps errno values to the platform's ErrorCode kinds and to their strerror text. Several codes
 * share a kind; for example, EEXIST and ENOTEMPTY both give Exists. Any code not listed gives
 * Other.
 */
#include "platform/Error.h"

#include <cerrno>
#include <cstring>

#include "SystemErrorKind.h"

namespace platform {

ErrorCode KindOfSystemError(int systemCode) {
  switch (systemCode) {
    case ENOENT:
      return ErrorCode::NotFound;
    case EACCES:
    case EPERM:
      return ErrorCode::AccessDenied;
    case EEXIST:
    case ENOTEMPTY:
      return ErrorCode::Exists;
    case ENOSPC:
    case EDQUOT:
      return ErrorCode::NoSpace;
    case EROFS:
      return ErrorCode::ReadOnlyFileSystem;
    case ENAMETOOLONG:
      return ErrorCode::NameTooLong;
    case ENOTDIR:
      return ErrorCode::NotAFolder;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
    // Interrupted and would-block calls are reported as Busy, like a file in use.
    case EINTR:
      return ErrorCode::Busy;
    default:
      return ErrorCode::Other;
  }
}

std::string ErrorText(int systemCode) {
  return std::strerror(systemCode);
}

}  // namespace platform
