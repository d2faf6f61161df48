#include "platform/SharedLibrary.h"

#include "platform/FolderRights.h"
#include "system/Security.h"
#include "system/Win32.h"

namespace platform {

Result<std::unique_ptr<SharedLibrary>> SharedLibrary::LoadTrusted(const std::string& path) {
  // The file is held open without FILE_SHARE_WRITE or FILE_SHARE_DELETE from the check to the
  // load: nobody can change or replace it in between.
  win32::Handle held(CreateFileW(win32::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!held.Valid()) return win32::LastError("Opening " + path);
  const std::string real = win32::FinalPath(held.Get());
  if (real.empty()) return win32::LastError("Resolving " + path);
  Result<win32::SecurityOf> security = win32::SecurityOf::Read(real);
  if (!security) return security.error();
  if (!win32::IsTrustedSid(security->Owner()))
    return Error{ErrorCode::Untrusted, 0,
                 path + " belongs to " + win32::AccountName(security->Owner()) +
                     ", neither to the administrators nor to the user this program runs as"};
  if (Result<void> trusted = CheckOnlyTrustedMayChange(real, std::string()); !trusted)
    return trusted.error();
  // Whatever the library imports comes from its own folder or the system's, never from the
  // current folder or PATH.
  HMODULE module = LoadLibraryExW(win32::Wide(real).c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) {
    Error error = win32::LastError("Loading " + path);
    error.code = ErrorCode::Damaged;
    return error;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(module));
}

SharedLibrary::~SharedLibrary() {
  FreeLibrary(static_cast<HMODULE>(handle_));
}

SharedLibrary::Function SharedLibrary::Find(const std::string& name) const {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str())));
}

}  // namespace platform
