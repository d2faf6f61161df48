/*
 * Reads and sets the access rights of files. SecurityOf::Read keeps a path's owner and access
 * list, and the descriptor they point into alive. UntrustedGrants, RightsOfOthers and WhoElseMay
 * report the grants to accounts IsTrustedSid rejects, with one extra account the caller may
 * accept. Grants runs the system's access check for this process's own token. MakeOwnerOnly
 * replaces a file's list with a protected one that gives full control to only the current user,
 * local system and the administrators group.
 */
#include "system/Security.h"

#include <aclapi.h>
#include <sddl.h>

#include "system/Win32.h"

namespace platform::win32 {

namespace {

// Starts with the largest possible SID and shrinks to the size returned. On failure it gives an
// empty Sid, which callers take as unknown and never match.
Sid WellKnown(WELL_KNOWN_SID_TYPE type) {
  Sid sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return Sid();
  sid.resize(size);
  return sid;
}

// Generic rights in an access entry stand for the file-specific ones.
ACCESS_MASK Mapped(ACCESS_MASK mask) {
  // GENERIC_READ becomes FILE_GENERIC_READ and GENERIC_ALL becomes FILE_ALL_ACCESS, so masks from
  // different entries can be ORed and compared as file rights.
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                          FILE_ALL_ACCESS};
  MapGenericMask(&mask, &mapping);
  return mask;
}

}  // namespace

// The first GetTokenInformation only asks the size. The SID is copied out, since it points into
// the buffer freed on return. It is empty on any failure.
Sid CurrentUserSid() {
  Handle token;
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return Sid();
  token.Reset(raw);
  DWORD size = 0;
  GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
    return Sid();
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* bytes = static_cast<const BYTE*>(sid);
  return Sid(bytes, bytes + GetLengthSid(sid));
}

// Accepts the current user (read again at each call), local system, the administrators group and
// creator owner. A null or invalid SID is never accepted.
bool IsTrustedSid(PSID sid) {
  if (sid == nullptr || !IsValidSid(sid)) return false;
  Sid user = CurrentUserSid();
  if (!user.empty() && EqualSid(sid, user.data())) return true;
  for (WELL_KNOWN_SID_TYPE type :
       {WinLocalSystemSid, WinBuiltinAdministratorsSid, WinCreatorOwnerSid}) {
    Sid known = WellKnown(type);
    if (!known.empty() && EqualSid(sid, known.data())) return true;
  }
  return false;
}

// The first lookup only reports the sizes. The domain is read because the call needs it, then
// dropped. An unknown name gives an empty Sid.
Sid SidOfAccount(const std::string& name) {
  DWORD sidSize = 0, domainSize = 0;
  SID_NAME_USE use{};
  const std::wstring wide = Wide(name);
  LookupAccountNameW(nullptr, wide.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
  if (sidSize == 0) return {};
  Sid sid(sidSize);
  std::wstring domain(domainSize, L'\0');
  if (!LookupAccountNameW(nullptr, wide.c_str(), sid.data(), &sidSize, domain.data(), &domainSize,
                          &use))
    return {};
  return sid;
}

// Gives "DOMAIN\name", or the name alone with no domain. An unresolvable SID gives its S-1-…
// string form, and if even that fails, a fixed phrase.
std::string AccountName(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use{};
  if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
    return (domainSize > 0 ? Narrow(domain) + "\\" : std::string()) + Narrow(name);
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "an unknown account";
  std::string shown = Narrow(text);
  LocalFree(text);
  return shown;
}

// owner_ and dacl_ point into the descriptor that descriptor_ frees with LocalFree. A null list
// leaves hasDacl_ false, which the methods below read as full access for everyone, as the system
// does.
Result<SecurityOf> SecurityOf::Read(const std::string& path) {
  SecurityOf security;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetNamedSecurityInfoW(
      Wide(path).c_str(), SE_FILE_OBJECT,
      // The access check wants the group as well.
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
      &security.owner_, nullptr, &security.dacl_, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) {
    return SystemError(static_cast<int>(error), "The rights of " + path + " cannot be read: " +
                                                    ErrorText(static_cast<int>(error)));
  }
  security.descriptor_.reset(descriptor, [](void* d) { LocalFree(d); });
  security.hasDacl_ = security.dacl_ != nullptr;
  return security;
}

namespace {

// alsoTrusted adds one more accepted account; null adds none.
bool Trusted(PSID sid, PSID alsoTrusted) {
  return IsTrustedSid(sid) || (alsoTrusted != nullptr && EqualSid(sid, alsoTrusted));
}

}  // namespace

// The grants to accounts the program does not trust, each with its rights. Entries that only pass
// on to what is created inside do not apply to the entry itself.
std::vector<std::pair<PSID, ACCESS_MASK>> SecurityOf::UntrustedGrants(PSID alsoTrusted) const {
  // Only access-allowed entries are looked at. Each SID points into the descriptor, so it stays
  // valid only while this object lives.
  std::vector<std::pair<PSID, ACCESS_MASK>> grants;
  for (DWORD i = 0; hasDacl_ && i < dacl_->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl_, i, &entry)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
      continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    const PSID sid = reinterpret_cast<PSID>(&allowed->SidStart);
    if (!Trusted(sid, alsoTrusted)) grants.emplace_back(sid, Mapped(allowed->Mask));
  }
  return grants;
}

// With no list, everyone holds FILE_ALL_ACCESS. Otherwise it is the union: read granted to one
// account and execute to another gives both.
ACCESS_MASK SecurityOf::RightsOfOthers(PSID alsoTrusted) const {
  if (!hasDacl_) return Mapped(GENERIC_ALL);
  ACCESS_MASK others = 0;
  for (const auto& grant : UntrustedGrants(alsoTrusted)) others |= grant.second;
  return others;
}

// Names the first untrusted account holding any of the rights asked about; it returns an empty
// string when there is none.
std::string SecurityOf::WhoElseMay(ACCESS_MASK rights, PSID alsoTrusted) const {
  if (!hasDacl_) return "everyone";
  for (const auto& [sid, granted] : UntrustedGrants(alsoTrusted))
    if (granted & rights) return AccountName(sid);
  return std::string();
}

// AccessCheck wants an impersonation token, hence the duplicate. It returns true only if every
// wanted right is granted. An error means the check itself failed, which is not the same as a
// denial.
Result<bool> SecurityOf::Grants(ACCESS_MASK rights) const {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &raw))
    return LastError("Opening this process's token");
  Handle process(raw);
  HANDLE duplicate = nullptr;
  if (!DuplicateToken(process.Get(), SecurityImpersonation, &duplicate))
    return LastError("Duplicating this process's token");
  Handle token(duplicate);
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                          FILE_ALL_ACCESS};
  PRIVILEGE_SET privileges{};
  DWORD privilegesSize = sizeof privileges;
  DWORD granted = 0;
  BOOL status = FALSE;
  ACCESS_MASK wanted = rights;
  MapGenericMask(&wanted, &mapping);
  if (!AccessCheck(descriptor_.get(), token.Get(), wanted, &mapping, &privileges, &privilegesSize,
                   &granted, &status))
    return LastError("Checking the rights");
  return status != FALSE;
}

namespace {

// The entries of the owner-only list: full control, passed on to everything inside a folder.
Result<std::shared_ptr<ACL>> OwnerOnlyList() {
  // Refuses when any of the three accounts is unknown rather than leave it out of the list. The
  // list is built from nothing, with no old list merged in, and SetEntriesInAclW copies the SIDs
  // into it.
  Sid user = CurrentUserSid();
  Sid system = WellKnown(WinLocalSystemSid);
  Sid admins = WellKnown(WinBuiltinAdministratorsSid);
  if (user.empty() || system.empty() || admins.empty())
    return Error{ErrorCode::Other, 0, "The accounts of an owner-only access list are unknown"};
  EXPLICIT_ACCESSW entries[3]{};
  BYTE* sids[3] = {user.data(), system.data(), admins.data()};
  for (int i = 0; i < 3; ++i) {
    entries[i].grfAccessPermissions = GENERIC_ALL;
    entries[i].grfAccessMode = SET_ACCESS;
    entries[i].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    entries[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entries[i].Trustee.ptstrName = reinterpret_cast<LPWSTR>(sids[i]);
  }
  PACL list = nullptr;
  const DWORD error = SetEntriesInAclW(3, entries, nullptr, &list);
  if (error != ERROR_SUCCESS) {
    return SystemError(static_cast<int>(error), "An owner-only access list cannot be made: " +
                                                    ErrorText(static_cast<int>(error)));
  }
  return std::shared_ptr<ACL>(list, [](ACL* l) { LocalFree(l); });
}

// These security calls return their status code instead of setting the last error.
Result<void> Applied(DWORD error, const std::string& what) {
  if (error == ERROR_SUCCESS) return {};
  return SystemError(static_cast<int>(error),
                     what + " cannot be made owner-only: " + ErrorText(static_cast<int>(error)));
}

// The protected flag keeps the parent folder's entries from being inherited, so the three entries
// are the whole list.
constexpr SECURITY_INFORMATION kProtectedList =
    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;

}  // namespace

// Owner and group are left as they are; only the access list changes.
Result<void> MakeOwnerOnly(const std::string& path) {
  Result<std::shared_ptr<ACL>> list = OwnerOnlyList();
  if (!list) return list.error();
  std::wstring wide = Wide(path);
  return Applied(SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, kProtectedList, nullptr,
                                       nullptr, list->get(), nullptr),
                 path);
}

// The handle needs WRITE_DAC, which TemporaryFile opens with.
Result<void> MakeOwnerOnly(HANDLE handle) {
  Result<std::shared_ptr<ACL>> list = OwnerOnlyList();
  if (!list) return list.error();
  return Applied(SetSecurityInfo(handle, SE_FILE_OBJECT, kProtectedList, nullptr, nullptr,
                                 list->get(), nullptr),
                 "A new file");
}

}  // namespace platform::win32
