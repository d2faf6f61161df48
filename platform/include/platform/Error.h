#pragma once
// What a failed platform call ran into: a kind the caller can act on, the system's own error
// number behind it, and one line a user can read.
#include <string>

namespace platform {

enum class ErrorCode {
  // Files and folders.
  NotFound,            // no such file, folder or device
  AccessDenied,        // the process's rights, or the spooler, refuse it
  Exists,              // the name is taken
  NoSpace,             // the disk or the quota is full
  ReadOnlyFileSystem,  // the file system takes no changes
  NameTooLong,         // a path or a name in it is longer than the file system allows
  NotAFolder,          // a part of the path that should be a folder is not one
  Busy,                // in use by someone else, or interrupted: trying again may work
  // The spooler.
  PrinterNotFound,     // the spooler runs but knows no printer of that name
  SpoolerUnreachable,  // the spooler cannot be reached at all
  Refused,             // the printer or spooler refused the request (e.g. not accepting jobs)
  TooLarge,            // the result would exceed the largest size it may have
  // Code loaded at run time.
  Untrusted,  // owner or write permissions forbid trusting the file
  // Content.
  Damaged,  // data that cannot be read as what it should be: truncated, corrupt, unsupported
  Other,    // anything else; the text says what
};

struct Error {
  ErrorCode code = ErrorCode::Other;
  int systemCode = 0;  // the system's error number behind it; 0 when there is none
  std::string text;    // one line, without "ERROR"

  // True for a file error that cannot go away by trying again: the name is too long, the file or
  // a folder on its way is missing or is not a folder, the rights or a read-only file system
  // refuse it. A full disk, a busy file or a spooler that does not answer may recover.
  bool Permanent() const;
};

// The error of a system error number, its kind derived from it; the text is the system's text for
// the number unless one is given.
Error SystemError(int systemCode);
Error SystemError(int systemCode, std::string text);

// The system's text of an error number.
std::string ErrorText(int systemCode);

}  // namespace platform
