/*
 * Maps Win32 error codes to the interface's error kinds and turns them into readable text. Any
 * code not listed in the switch is reported as ErrorCode::Other. ErrorText has FormatMessageW
 * allocate the system's message, copies it out, frees the buffer with LocalFree and trims its
 * trailing line breaks and spaces.
 */
#include "platform/Error.h"

#include "SystemErrorKind.h"
#include "system/Win32.h"

namespace platform {

// The kinds of the Win32 error codes (GetLastError) the file and spooler calls give.
ErrorCode KindOfSystemError(int systemCode) {
  switch (static_cast<DWORD>(systemCode)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ErrorCode::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return ErrorCode::AccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return ErrorCode::Exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ErrorCode::NoSpace;
    case ERROR_WRITE_PROTECT:
      return ErrorCode::ReadOnlyFileSystem;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return ErrorCode::NameTooLong;
    case ERROR_DIRECTORY:
      return ErrorCode::NotAFolder;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
      return ErrorCode::Busy;
    case ERROR_INVALID_PRINTER_NAME:
      return ErrorCode::PrinterNotFound;
    default:
      return ErrorCode::Other;
  }
}

std::string ErrorText(int systemCode) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument receives a pointer to the allocated
  // text, hence the address of buffer cast. Language 0 lets the system choose.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(systemCode), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // n counts the characters without the terminator, so the copy takes exactly the message.
  std::wstring text = n > 0 ? std::wstring(buffer, n) : std::wstring();
  LocalFree(buffer);
  // The system's texts end in a line break; a log line must not.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  // A code the system has no text for, such as 12345, yields "System error 12345".
  if (text.empty()) return "System error " + std::to_string(systemCode);
  return win32::Narrow(text);
}

}  // namespace platform
