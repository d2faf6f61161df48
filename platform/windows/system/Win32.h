#pragma once
// What every Win32 source here shares: UTF-8 paths of the interfaces turned into the wide
// characters the W calls take, handles closed by scope, and the thread's last error as an Error.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/Error.h"

namespace platform::win32 {

// Text of a code page (UTF-8 unless another is named) in UTF-16, and back; a character the code
// page lacks becomes "?".
std::wstring Wide(std::string_view text, UINT codePage = CP_UTF8);
std::string Narrow(std::wstring_view wide, UINT codePage = CP_UTF8);

// The Error of GetLastError(), its text prefixed with what was tried ("Opening C:\x").
Error LastError(const std::string& what);

// A kernel object's handle, closed when it goes out of scope. Both "no handle" values the API
// uses (nullptr and INVALID_HANDLE_VALUE) count as none.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(Handle&& other) noexcept : h_(other.Release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(nullptr); }

  bool Valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return h_; }
  HANDLE Release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void Reset(HANDLE h) {
    if (Valid()) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

// Opens a file or folder for its attributes only (no sharing conflict with any other open), links
// not followed: what the identity and state of a path are read through.
Handle OpenForAttributes(const std::string& path);

// The path the system resolved an open handle to, in the usual drive-letter form; empty when it
// cannot tell.
std::string FinalPath(HANDLE handle);

// 100-nanosecond units as one number.
inline uint64_t Ticks(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace platform::win32
