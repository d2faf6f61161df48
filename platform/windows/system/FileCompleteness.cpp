#include "platform/FileCompleteness.h"

#include "system/Win32.h"

namespace platform {

namespace {

// Opens a regular file for reading and writing, shared with nobody: the system refuses it while
// any other process has the file open, and refuses a read-only file.
win32::Handle OpenExclusive(const std::string& path) {
  return win32::Handle(CreateFileW(win32::Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

DWORD AttributesOf(const std::string& path) {
  return GetFileAttributesW(win32::Wide(path).c_str());
}

bool IsRegularFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

// The read-only attribute is asked first: Windows refuses writing such a file to everyone, but
// Wine lets its root user open it.
bool IsFileComplete(const std::string& path, CompletenessMethod* used) {
  if (used) *used = CompletenessMethod::ExclusiveOpen;
  const DWORD attributes = AttributesOf(path);
  return IsRegularFile(attributes) && !(attributes & FILE_ATTRIBUTE_READONLY) &&
         OpenExclusive(path).Valid();
}

bool IsReadOnlyFile(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  if (!IsRegularFile(attributes)) return false;
  if (attributes & FILE_ATTRIBUTE_READONLY) return true;
  // The file's rights or a write-protected medium refuse writing; a sharing conflict (a writer
  // still at it) does not make a file read-only.
  const win32::Handle h(CreateFileW(win32::Wide(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.Valid()) return false;
  const DWORD error = GetLastError();
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

}  // namespace platform
