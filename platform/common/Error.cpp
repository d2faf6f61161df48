/*
 * Sorts error kinds into permanent and passing ones, and builds Error values from system error
 * numbers, taking the text from ErrorText unless a text is given.
 */
#include "platform/Error.h"

#include "SystemErrorKind.h"

namespace platform {

bool Error::Permanent() const {
  // Only these five kinds are permanent; every other code returns false.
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
  return Error{KindOfSystemError(systemCode), systemCode, std::move(text)};
}

}  // namespace platform
