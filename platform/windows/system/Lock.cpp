#include "platform/Lock.h"

#include <algorithm>
#include <cwctype>

#include "platform/FolderRights.h"
#include "system/Win32.h"

namespace platform {

namespace {
std::wstring KnockFile(const std::string& name);
}  // namespace

// A named mutex in the login's own namespace: each login has its own, and the system closes it
// with the last handle, however the holder ends.
Result<std::unique_ptr<Lock>> Lock::Named(const std::string& name) {
  win32::Handle mutex(CreateMutexW(nullptr, TRUE, win32::Wide(name).c_str()));
  if (!mutex.Valid()) return win32::LastError("The lock \"" + name + "\" cannot be made");
  // The name existed: another process holds it (ours is only a second handle to its mutex).
  if (GetLastError() == ERROR_ALREADY_EXISTS) return std::unique_ptr<Lock>();
  // Knocks left before the lock was taken do not count.
  const std::string knock = win32::Narrow(KnockFile(name));
  if (!knock.empty()) DeleteFileW(win32::Wide(knock).c_str());
  return std::make_unique<Lock>(Key{}, reinterpret_cast<std::intptr_t>(mutex.Release()), knock);
}

namespace {

// A folder's lock is a mutex of the whole machine named after the folder's resolved path, so that
// the service and the desktop of every login meet at the same one. (A directory handle cannot be
// locked as a file can.) The system releases it, abandoned, when the holder ends.
std::wstring FolderMutexName(const std::string& folder) {
  const std::optional<std::string> real = CanonicalPath(folder);
  std::wstring name = win32::Wide(real ? *real : folder);
  std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) {
    return c == L'\\' ? L'/' : static_cast<wchar_t>(std::towupper(c));
  });
  return L"Global\\Spoolwatch.Folder:" + name;
}

// The file a knock leaves for the holder of a named lock: in the user's own temporary folder.
std::wstring KnockFile(const std::string& name) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) return std::wstring();
  return std::wstring(folder, n) + win32::Wide(name) + L".knock";
}

}  // namespace

Result<std::unique_ptr<Lock>> Lock::OnFolder(const std::string& folder, int waitMilliseconds) {
  const DWORD attributes = GetFileAttributesW(win32::Wide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return win32::LastError("The folder " + folder + " cannot be opened to lock it");
  win32::Handle mutex(CreateMutexW(nullptr, FALSE, FolderMutexName(folder).c_str()));
  if (!mutex.Valid()) return win32::LastError("The folder " + folder + " cannot be locked");
  const DWORD waited = WaitForSingleObject(mutex.Get(), static_cast<DWORD>(waitMilliseconds));
  if (waited == WAIT_TIMEOUT)
    return Error{ErrorCode::Busy, ERROR_TIMEOUT,
                 "Another program keeps the folder " + folder + " locked for more than " +
                     std::to_string(waitMilliseconds / 1000) + " s"};
  // Abandoned by a holder that ended without letting go: ours now.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
    return win32::LastError("The folder " + folder + " cannot be locked");
  return std::make_unique<Lock>(Key{}, reinterpret_cast<std::intptr_t>(mutex.Release()),
                                std::string());
}

Result<void> Lock::Knock(const std::string& name) {
  win32::Handle held(OpenMutexW(SYNCHRONIZE, FALSE, win32::Wide(name).c_str()));
  if (!held.Valid())
    return Error{ErrorCode::NotFound, 0, "No holder of the lock " + name + " to knock at"};
  const std::wstring file = KnockFile(name);
  win32::Handle knock(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!knock.Valid()) return win32::LastError("The knock cannot be left for " + name);
  return {};
}

bool Lock::Knocked() {
  return !removeOnRelease_.empty() && DeleteFileW(win32::Wide(removeOnRelease_).c_str()) != 0;
}

// A mutex belongs to the thread that took it: released here when that is this thread; else the
// system releases it, abandoned, when that thread ends.
Lock::~Lock() {
  const HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  if (!removeOnRelease_.empty()) DeleteFileW(win32::Wide(removeOnRelease_).c_str());
}

}  // namespace platform
