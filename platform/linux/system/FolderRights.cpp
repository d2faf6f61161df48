/*
 * Path-based checks that answer whether a folder takes new files, whether a file may be removed,
 * and whether a folder or a path with all the folders above it could be changed by anyone but
 * root, this effective user or a named account. The effective ids decide throughout, as they do
 * for the file operations that follow. CheckNoForeignLinks reuses the walk of FolderHandle::Open,
 * and CheckOnlyTrustedMayChange runs it before examining each folder of the canonical path up to
 * the root.
 */
#include "platform/FolderRights.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/FolderHandle.h"
#include "system/StatIdentity.h"

namespace platform {
namespace {

// Examples: "a" gives ".", "/a" gives "/", "/a/b" gives "/a".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

RemovalCheck CheckRemoval(const std::string& filePath) {
  const std::string folder = FolderOf(filePath);
  // The effective ids decide, as they do for the unlink that follows.
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return {RemovalCheck::Verdict::FolderRefuses, errno};
  }
  struct stat dir {};
  if (stat(folder.c_str(), &dir) != 0) return {RemovalCheck::Verdict::FolderRefuses, errno};
  // Without the sticky bit, write and search on the folder suffice to remove any entry.
  if ((dir.st_mode & S_ISVTX) == 0) return {};
  struct stat file {};
  if (lstat(filePath.c_str(), &file) != 0) return {RemovalCheck::Verdict::FolderRefuses, errno};
  const uid_t me = geteuid();
  if (me == 0 || me == file.st_uid || me == dir.st_uid) return {};
  return {RemovalCheck::Verdict::StickyFolder, EPERM};
}

FolderCheck CheckFolderTakesFiles(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    // ENOENT becomes Missing; any other failure is NotWritable with its errno kept.
    return {errno == ENOENT ? FolderCheck::Verdict::Missing : FolderCheck::Verdict::NotWritable,
            errno};
  }
  if (!S_ISDIR(st.st_mode)) return {FolderCheck::Verdict::NotAFolder, ENOTDIR};
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return {FolderCheck::Verdict::NotWritable, errno};
  }
  return {};
}

Result<void> CheckPrivateFolder(const std::string& folder) {
  const std::optional<std::string> real = CanonicalPath(folder);
  if (!real) return SystemError(errno, folder + ": " + ErrorText(errno));
  struct stat st {};
  // The canonical path is examined, so links are already resolved; messages name the folder as
  // given.
  if (lstat(real->c_str(), &st) != 0) return SystemError(errno, *real + ": " + ErrorText(errno));
  const auto untrusted = [&](const std::string& why) {
    return Error{ErrorCode::Untrusted, 0, folder + " " + why};
  };
  if (!S_ISDIR(st.st_mode)) return untrusted("is not a folder");
  if (st.st_uid != 0 && st.st_uid != geteuid()) {
    return untrusted("belongs to user " + std::to_string(st.st_uid) +
                     ", neither to root nor to the user this program runs as");
  }
  // The sticky bit does not help here: anyone could make the names the program uses first.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return untrusted("may be written by others");
  return {};
}

Result<void> CheckNoForeignLinks(const std::string& path) {
  // The walk that opens a folder applies the rule; parts that do not exist are for other checks.
  Result<FolderHandle> opened = FolderHandle::Open(path);
  // Only the Untrusted verdict is passed on; a missing part or other failure to open counts as
  // success here.
  if (!opened && opened.error().code == ErrorCode::Untrusted) return opened.error();
  return {};
}

Result<void> CheckOnlyTrustedMayChange(const std::string& path, const std::string& account) {
  if (Result<void> links = CheckNoForeignLinks(path); !links) return links;
  std::optional<uid_t> accountId;
  // With no account, accountId stays empty, and a uid never equals an empty optional, so only root
  // may own the parts.
  if (!account.empty()) {
    const passwd* entry = getpwnam(account.c_str());
    if (!entry) return Error{ErrorCode::NotFound, 0, "the account " + account + " is unknown"};
    accountId = entry->pw_uid;
  }
  const std::optional<std::string> real = CanonicalPath(path);
  if (!real) return SystemError(errno, path + ": " + ErrorText(errno));
  // The file and its folder first, then every folder above up to the root.
  std::vector<std::string> parts{*real};
  // Example: "/srv/a/f" gives {"/srv/a/f", "/srv/a", "/srv", "/"}; a canonical "/" alone gives
  // just {"/"}.
  for (std::string part = FolderOf(*real); parts.back() != "/"; part = FolderOf(part))
    parts.push_back(part);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    struct stat st {};
    if (lstat(parts[i].c_str(), &st) != 0)
      return SystemError(errno, parts[i] + ": " + ErrorText(errno));
    if (st.st_uid != 0 && st.st_uid != accountId) {
      return Error{
          ErrorCode::Untrusted, 0,
          parts[i] + " belongs to user " + std::to_string(st.st_uid) + ", who could change it"};
    }
    // Index 0 is the path itself and 1 its folder; only folders from index 2 up, such as a sticky
    // /tmp above /tmp/x/f, are excused for being writable by others.
    const bool stickyAbove = i >= 2 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !stickyAbove)
      return Error{ErrorCode::Untrusted, 0, parts[i] + " may be written by other users"};
  }
  return {};
}

std::optional<std::string> CanonicalPath(const std::string& path) {
  // realpath allocates the result, which free releases; it fails, leaving errno set, when any part
  // is missing.
  const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return IdentityOfStat(st);
}

}  // namespace platform
