#pragma once
// What a process may do with a folder and the files in it, asked before work that depends on it,
// and what identifies one file over time. Paths are UTF-8.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Result.h"

namespace platform {

// Whether this process may remove a file from its folder: it may write to and enter the folder,
// and in a folder with the sticky bit (a shared drop folder) it owns the file or the folder or is
// root.
struct RemovalCheck {
  enum class Verdict { Allowed, FolderRefuses, StickyFolder };
  Verdict verdict = Verdict::Allowed;
  int error = 0;  // the system's error number with FolderRefuses
};
RemovalCheck CheckRemoval(const std::string& filePath);

// Whether a folder takes new files: it exists (a link to a folder counts), is a folder, and this
// process may create and remove files in it.
struct FolderCheck {
  enum class Verdict { Usable, Missing, NotAFolder, NotWritable };
  Verdict verdict = Verdict::Usable;
  int error = 0;  // the system's error number unless Usable
};
FolderCheck CheckFolderTakesFiles(const std::string& folder);

// Whether the program may keep its own files in the folder: it is a folder (a link to one is
// taken at its real place), owned by root or by this process's user, and nobody else may create,
// remove or rename files in it. ErrorCode::Untrusted says why not.
Result<void> CheckPrivateFolder(const std::string& folder);

// Whether the way to a folder holds only links that nobody but root or this process's user could
// have placed: a link is trusted when root or this user owns it and its own folder could not have
// been changed by anyone else (or is sticky, so that nobody else could take the link away). A
// user could otherwise turn a folder of theirs into a link to a place only root may read, and
// have its files printed, moved or deleted. Parts that do not exist end the walk: other checks
// report them. ErrorCode::Untrusted names the link and who could have placed it.
Result<void> CheckNoForeignLinks(const std::string& path);

// Whether nobody but root, or the account named `account` (UTF-8; empty: root alone), could
// change the file at `path` or a folder on the way to it, as a program a service runs must be:
// the file, its folder and every folder above are owned by root or that account and writable by
// their owner alone, except that a folder above may be writable by all when it is sticky (others
// may then not replace what is not theirs in it). Links on the way count as CheckNoForeignLinks
// says. ErrorCode::Untrusted names the first part another user could change.
Result<void> CheckOnlyTrustedMayChange(const std::string& path, const std::string& account);

// The absolute path with every link and "." / ".." resolved; nothing when it does not exist.
std::optional<std::string> CanonicalPath(const std::string& path);

// What tells one file apart from any other and from its own earlier content: where it lives and
// its size and modification time. Links are not followed.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::string& path);

}  // namespace platform
