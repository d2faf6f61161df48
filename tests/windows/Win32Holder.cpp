// Holds what a test names until it is ended, so that the test sees another process hold it:
//   win32_holder mutex <name> <ready event>
//   win32_holder write <path> <ready event>   (the file open for writing, shared for reading)
// It sets the named ready event once it holds it.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  HANDLE held = nullptr;
  if (std::wcscmp(argv[1], L"mutex") == 0) {
    held = CreateMutexW(nullptr, TRUE, argv[2]);
    if (held && GetLastError() == ERROR_ALREADY_EXISTS) return 3;
  } else if (std::wcscmp(argv[1], L"write") == 0) {
    held = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) held = nullptr;
    DWORD written = 0;
    if (held && !WriteFile(held, "partial", 7, &written, nullptr)) return 4;
  }
  if (!held) return 1;
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
  if (!ready || !SetEvent(ready)) return 5;
  Sleep(INFINITE);
  return 0;
}
