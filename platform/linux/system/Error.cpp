#include "platform/Error.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

ErrorCode CodeOf(int systemCode) {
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
    case EINTR:
      return ErrorCode::Busy;
    default:
      return ErrorCode::Other;
  }
}

}  // namespace

bool Error::Permanent() const {
  switch (code) {
    case ErrorCode::NotFound:
    case ErrorCode::AccessDenied:
    case ErrorCode::ReadOnlyFileSystem:
    case ErrorCode::NameTooLong:
    case ErrorCode::NotAFolder:
      return true;
    default:
      return false;
  }
}

Error SystemError(int systemCode) {
  return SystemError(systemCode, ErrorText(systemCode));
}

Error SystemError(int systemCode, std::string text) {
  return Error{CodeOf(systemCode), systemCode, std::move(text)};
}

std::string ErrorText(int systemCode) {
  return std::strerror(systemCode);
}

}  // namespace platform
