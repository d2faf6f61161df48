#include "platform/FolderRights.h"

#include "system/Security.h"
#include "system/Win32.h"

// The rights checks read the access lists and ask the system's own access check: on Windows the
// lists, not mode bits, decide who may create, remove or change files.
namespace platform {

namespace {

bool IsFolder(const std::string& path, DWORD* error = nullptr) {
  const DWORD attributes = GetFileAttributesW(win32::Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (error) *error = GetLastError();
    return false;
  }
  if (error) *error = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_DIRECTORY;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string ParentOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return ".";
  return path.substr(0, cut == 0 || (cut == 2 && path[1] == ':') ? cut + 1 : cut);
}

// The folders from the root down to path, each as a path of its own.
std::vector<std::string> PartsOf(const std::string& path) {
  std::vector<std::string> parts;
  std::string folder = path;
  for (;;) {
    parts.insert(parts.begin(), folder);
    const std::string parent = ParentOf(folder);
    if (parent == folder || parent == ".") break;
    folder = parent;
  }
  return parts;
}

Error Untrusted(const std::string& text) {
  return Error{ErrorCode::Untrusted, 0, text};
}

// Nobody the program does not trust owns the entry or may change it.
Result<void> OnlyTrustedChange(const std::string& path, bool ownerMatters,
                               PSID alsoTrusted = nullptr) {
  Result<win32::SecurityOf> security = win32::SecurityOf::Read(path);
  if (!security) return security.error();
  if (ownerMatters && !win32::IsTrustedSid(security->Owner()))
    return Untrusted(path + " belongs to " + win32::AccountName(security->Owner()));
  if (const ACCESS_MASK others = security->RightsOfOthers(alsoTrusted) & win32::kChangeRights)
    return Untrusted(path + " may be changed by " + security->WhoElseMay(others, alsoTrusted));
  return {};
}

}  // namespace

RemovalCheck CheckRemoval(const std::string& filePath) {
  // The right to delete the file itself, or to delete entries of its folder, lets it go.
  for (const auto& [path, right] :
       {std::pair{filePath, ACCESS_MASK{DELETE}},
        std::pair{ParentOf(filePath), ACCESS_MASK{FILE_DELETE_CHILD}}}) {
    Result<win32::SecurityOf> security = win32::SecurityOf::Read(path);
    if (!security) return {RemovalCheck::Verdict::FolderRefuses, security.error().systemCode};
    Result<bool> granted = security->Grants(right);
    if (!granted) return {RemovalCheck::Verdict::FolderRefuses, granted.error().systemCode};
    if (*granted) return {};
  }
  return {RemovalCheck::Verdict::FolderRefuses, ERROR_ACCESS_DENIED};
}

FolderCheck CheckFolderTakesFiles(const std::string& folder) {
  DWORD error = 0;
  if (!IsFolder(folder, &error)) {
    if (error == ERROR_DIRECTORY)
      return {FolderCheck::Verdict::NotAFolder, static_cast<int>(error)};
    return {FolderCheck::Verdict::Missing, static_cast<int>(error)};
  }
  Result<win32::SecurityOf> security = win32::SecurityOf::Read(folder);
  if (!security) return {FolderCheck::Verdict::NotWritable, security.error().systemCode};
  Result<bool> granted =
      security->Grants(FILE_ADD_FILE | FILE_DELETE_CHILD | FILE_TRAVERSE | FILE_LIST_DIRECTORY);
  if (!granted) return {FolderCheck::Verdict::NotWritable, granted.error().systemCode};
  if (!*granted) return {FolderCheck::Verdict::NotWritable, ERROR_ACCESS_DENIED};
  return {};
}

Result<void> CheckPrivateFolder(const std::string& folder) {
  DWORD error = 0;
  if (!IsFolder(folder, &error)) {
    if (error == ERROR_DIRECTORY) return Untrusted(folder + " is not a folder");
    return SystemError(static_cast<int>(error), folder + ": " + ErrorText(static_cast<int>(error)));
  }
  return OnlyTrustedChange(folder, true);
}

// Links and junctions are reparse points; one is trusted when its owner is.
Result<void> CheckNoForeignLinks(const std::string& path) {
  for (const std::string& part : PartsOf(path)) {
    const DWORD attributes = GetFileAttributesW(win32::Wide(part).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    Result<win32::SecurityOf> security = win32::SecurityOf::Read(part);
    if (!security) return security.error();
    if (!win32::IsTrustedSid(security->Owner()))
      return Untrusted("The link " + part + " was placed by " +
                       win32::AccountName(security->Owner()));
  }
  return {};
}

Result<void> CheckOnlyTrustedMayChange(const std::string& path, const std::string& account) {
  if (Result<void> links = CheckNoForeignLinks(path); !links) return links;
  // The account the program will run under may change what is its own.
  win32::Sid own = account.empty() ? win32::Sid() : win32::SidOfAccount(account);
  if (!account.empty() && own.empty())
    return Error{ErrorCode::NotFound, 0, "The account " + account + " is unknown"};
  for (const std::string& part : PartsOf(path)) {
    // The drive's root belongs to the system; its entries are what matters below it.
    if (ParentOf(part) == part) continue;
    if (Result<void> trusted = OnlyTrustedChange(part, false, own.empty() ? nullptr : own.data());
        !trusted)
      return trusted;
  }
  return {};
}

std::optional<std::string> CanonicalPath(const std::string& path) {
  const win32::Handle h(CreateFileW(win32::Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.Valid()) return std::nullopt;
  return win32::FinalPath(h.Get());
}

}  // namespace platform
