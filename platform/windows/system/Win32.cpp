/*
 * Converts text between code pages and UTF-16, turns the thread's last error into an Error, and
 * opens or resolves paths through handles. The converters call the Windows API twice, once for the
 * length and once to fill a buffer of that length.
 */
#include "system/Win32.h"

namespace platform::win32 {

std::wstring Wide(std::string_view text, UINT codePage) {
  // The API fails on zero-length input, so empty text returns at once.
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view wide, UINT codePage) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  // Only the code pages take a default character; UTF-8 refuses one.
  const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
  const int n = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, fallback, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), size, out.data(), n, fallback, nullptr);
  return out;
}

Error LastError(const std::string& what) {
  // Read before the message is built, since ErrorText and the string work could overwrite the
  // thread's last error.
  const DWORD code = GetLastError();
  return SystemError(static_cast<int>(code), what + ": " + ErrorText(static_cast<int>(code)));
}

Handle OpenForAttributes(const std::string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened; FILE_FLAG_OPEN_REPARSE_POINT opens a link
  // itself rather than its target.
  return Handle(CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

std::string FinalPath(HANDLE handle) {
  const DWORD n = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
  if (n == 0) return std::string();
  std::wstring path(n, L'\0');
  const DWORD written = GetFinalPathNameByHandleW(handle, path.data(), n, FILE_NAME_NORMALIZED);
  // The first call counts the terminating null and the second does not, so written >= n means the
  // path grew between the calls.
  if (written == 0 || written >= n) return std::string();
  path.resize(written);
  // "\\?\C:\x" is "C:\x"; a share ("\\?\UNC\host\x") keeps its long form.
  constexpr std::wstring_view kLocal = L"\\\\?\\";
  // For "\\?\C:\x", index 5 is ':', and erasing 4 characters leaves "C:\x".
  if (path.rfind(kLocal, 0) == 0 && path.size() > 6 && path[5] == L':') path.erase(0, 4);
  return Narrow(path);
}

}  // namespace platform::win32
