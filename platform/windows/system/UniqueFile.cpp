#include "platform/UniqueFile.h"

#include <cstdio>
#include <random>

#include "system/Win32.h"

namespace platform {

Result<std::string> CreateUniqueFile(const std::string& folder, const std::string& stem,
                                     const std::string& extension) {
  return WriteUniqueFile(folder, stem, extension, std::string());
}

Result<std::string> WriteUniqueFile(const std::string& folder, const std::string& stem,
                                    const std::string& extension, const std::string& content) {
  std::random_device random;
  std::string base = folder;
  // Joined as the kernel joins its paths: Win32 takes '/' as a separator, and the kernel takes
  // the name back after the last '/'.
  if (base.empty() || (base.back() != '\\' && base.back() != '/')) base += '/';
  // A clash with an existing name only costs another try with a new name.
  for (int attempt = 0; attempt < 32; ++attempt) {
    char unique[40];
    std::snprintf(unique, sizeof unique, "-%lu-%08x", GetCurrentProcessId(), random());
    const std::string path = base + stem + unique + extension;
    win32::Handle file(CreateFileW(win32::Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return win32::LastError("Creating a file in " + folder);
    }
    DWORD written = 0;
    const bool complete =
        content.empty() || (WriteFile(file.Get(), content.data(),
                                      static_cast<DWORD>(content.size()), &written, nullptr) &&
                            written == content.size());
    if (complete && CloseHandle(file.Release())) return path;
    // A part of the content is no record: nothing is left behind.
    const Error error = win32::LastError("Writing " + path);
    file.Reset(nullptr);
    DeleteFileW(win32::Wide(path).c_str());
    return error;
  }
  return SystemError(ERROR_FILE_EXISTS, "No unused name in " + folder);
}

}  // namespace platform
