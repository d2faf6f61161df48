/*
 * Gives a program's file name with the .exe ending and finds installed folders from the running
 * executable's own path through InstalledFolderOf.
 */
#include "platform/ProgramFiles.h"

#include "system/Win32.h"

namespace platform {

std::string ProgramFileName(const std::string& stem) {
  return stem + ".exe";
}

std::string InstalledFolder(ProgramFileKind kind) {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  if (n == 0 || n >= MAX_PATH * 4) return {};
  return InstalledFolderOf(win32::Narrow(std::wstring_view(path, n)), kind);
}

}  // namespace platform
