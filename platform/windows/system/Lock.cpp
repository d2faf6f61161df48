#include "platform/Lock.h"

#include "system/Win32.h"

namespace platform {

// A named mutex in the login's own namespace: each login has its own, and the system closes it
// with the last handle, however the holder ends.
Result<std::unique_ptr<Lock>> Lock::Named(const std::string& name) {
  win32::Handle mutex(CreateMutexW(nullptr, TRUE, win32::Wide(name).c_str()));
  if (!mutex.Valid()) return win32::LastError("The lock \"" + name + "\" cannot be made");
  // The name existed: another process holds it (ours is only a second handle to its mutex).
  if (GetLastError() == ERROR_ALREADY_EXISTS) return std::unique_ptr<Lock>();
  return std::make_unique<Lock>(Key{}, reinterpret_cast<std::intptr_t>(mutex.Release()),
                                std::string());
}

Lock::~Lock() {
  const HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

}  // namespace platform
