/*
 * Opens a folder by walking its path one part at a time from the root, each step opened relative
 * to the descriptor reached so far, and then acts on names inside that folder through the one
 * descriptor it keeps. Symbolic links met on the way are followed only when ForeignLinkProblem
 * finds that no other user could have placed or swapped them. A relative path is walked after the
 * working folder's parts. The checks on writing and removal, the identity lookups, the copy, the
 * removal and the move all take names relative to the kept descriptor, so they keep meaning the
 * folder that was opened even if its path later changes.
 */
#include "platform/FolderHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include "system/Descriptor.h"
#include "system/FileCompletenessAt.h"
#include "system/NewFileAt.h"
#include "system/StatIdentity.h"

namespace platform {
namespace {

bool TrustedOwner(uid_t owner) {
  return owner == 0 || owner == geteuid();
}

// Why a link found in `folder` may not be followed; empty when it may: root or this process's
// user placed it, and nobody else could have changed the folder (or the folder is sticky, so that
// nobody else could take the link away).
std::string ForeignLinkProblem(const std::string& shown, const struct stat& link,
                               const struct stat& folder) {
  // Others may change the folder when its owner is neither root nor this effective user, or when
  // group or others may write it without the sticky bit: mode 0777 counts, 1777 does not.
  const bool othersMayChangeFolder =
      !TrustedOwner(folder.st_uid) ||
      ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0);
  if (TrustedOwner(link.st_uid) && !othersMayChangeFolder) return {};
  // The link's owner is named when foreign; otherwise the folder's owner, which gives "another
  // user" when root or this user own it and only the mode let others in.
  const uid_t placer = !TrustedOwner(link.st_uid) ? link.st_uid : folder.st_uid;
  return shown + " is a link that " +
         (TrustedOwner(placer) ? std::string("another user") : "user " + std::to_string(placer)) +
         " could have placed";
}

// A path's parts, the first last, for walking them one at a time.
void PushParts(std::vector<std::string>& parts, const std::string& text) {
  // Parts are appended reversed, so the vector is a stack whose back is walked next, and empty
  // parts from repeated or trailing slashes are dropped: "a//b/" pushes b, then a, so a comes
  // first.
  std::vector<std::string> more;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('/', at), text.size());
    if (end > at) more.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  parts.insert(parts.end(), more.rbegin(), more.rend());
}

}  // namespace

Result<FolderHandle> FolderHandle::Open(const std::string& path) {
  std::vector<std::string> parts;
  PushParts(parts, path);
  // The working folder's parts go on top of the relative path's, so they are walked first.
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return SystemError(errno);
    PushParts(parts, cwd);
  }
  // Every step is taken from the folder reached so far, never from a path again.
  Fd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) return SystemError(errno);
  std::string done;  // the way so far, for messages
  int links = 0;
  while (!parts.empty()) {
    const std::string part = parts.back();
    parts.pop_back();
    if (part == ".") continue;
    // ".." is opened from the folder actually reached, so after a link it leads to that folder's
    // parent, not to a parent by name; the shown way drops its last part.
    if (part == "..") {
      at.Reset(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (at.get() < 0) return SystemError(errno);
      done = done.substr(0, done.rfind('/'));
      continue;
    }
    const std::string next = done + "/" + part;
    // This open never follows a link; whether it fails or yields something that is not a folder,
    // the code below finds out whether the part is a link.
    Fd step(::openat(at.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (step.get() >= 0 && fstat(step.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
      at.Reset(step.Release());
      done = next;
      continue;
    }
    // Keeps why the step failed before fstatat can change errno; this reason is reported when the
    // part is not a link.
    const int error = step.get() >= 0 ? ENOTDIR : errno;
    if (fstatat(at.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
      return SystemError(error, next + ": " + ErrorText(error));
    struct stat folder {};
    if (fstat(at.get(), &folder) != 0) return SystemError(errno);
    if (std::string problem = ForeignLinkProblem(next, st, folder); !problem.empty())
      return Error{ErrorCode::Untrusted, 0, std::move(problem)};
    // Bounds the links followed in one walk, so a cycle of links ends in ELOOP.
    if (++links > 40) return SystemError(ELOOP);
    std::vector<char> target(static_cast<std::size_t>(PATH_MAX) + 1);
    // One byte less than the buffer is offered; n is the length read, which has no terminator.
    const ssize_t n = readlinkat(at.get(), part.c_str(), target.data(), target.size() - 1);
    if (n < 0) return SystemError(errno);
    const std::string to(target.data(), static_cast<std::size_t>(n));
    // An absolute target restarts the walk at the root with an empty shown way; a relative one
    // goes on from the folder holding the link. Either way the target's parts are walked before
    // the parts that followed the link.
    if (!to.empty() && to[0] == '/') {
      at.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (at.get() < 0) return SystemError(errno);
      done.clear();
    }
    PushParts(parts, to);
  }
  // A descriptor that reads the folder (listing, syncing); one that may only be walked through
  // serves a folder this process may not read.
  const int readable = ::openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return FolderHandle(readable >= 0 ? readable : at.Release(), path);
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), shown_(std::move(other.shown_)) {}

// The descriptor held before is closed, and the other is left at -1 so that its destructor closes
// nothing; a move onto itself changes nothing.
FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    shown_ = std::move(other.shown_);
  }
  return *this;
}

FolderCheck FolderHandle::CheckTakesFiles() const {
  // The effective ids decide, as they do for the creation and removal that follow.
  if (faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) != 0)
    return {FolderCheck::Verdict::NotWritable, errno};
  return {};
}

RemovalCheck FolderHandle::CheckRemoval(const std::string& name) const {
  // The folder must let the effective ids write and search it; in a sticky folder only root, the
  // entry's owner or the folder's owner may remove, anyone else gets StickyFolder with EPERM.
  if (faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) != 0)
    return {RemovalCheck::Verdict::FolderRefuses, errno};
  struct stat dir {};
  if (fstat(fd_, &dir) != 0) return {RemovalCheck::Verdict::FolderRefuses, errno};
  if ((dir.st_mode & S_ISVTX) == 0) return {};
  struct stat file {};
  // The entry itself is examined, not a link's target, as unlink removes the entry.
  if (fstatat(fd_, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0)
    return {RemovalCheck::Verdict::FolderRefuses, errno};
  const uid_t me = geteuid();
  if (me == 0 || me == file.st_uid || me == dir.st_uid) return {};
  return {RemovalCheck::Verdict::StickyFolder, EPERM};
}

bool FolderHandle::IsFileComplete(const std::string& name, CompletenessMethod* used) const {
  return IsFileCompleteAt(fd_, name, used);
}

bool FolderHandle::IsReadOnlyFile(const std::string& name) const {
  return IsReadOnlyFileAt(fd_, name);
}

std::optional<FileIdentity> FolderHandle::IdentityOf(const std::string& name) const {
  struct stat st {};
  // A link is described itself, not its target; nullopt when the name is missing or cannot be
  // examined.
  if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return IdentityOfStat(st);
}

bool FolderHandle::Holds(const std::string& name) const {
  return IdentityOf(name).has_value();
}

Result<File> FolderHandle::CopyTaken(const std::string& name, const std::string& to,
                                     FileIdentity* taken,
                                     const std::function<void()>& opened) const {
  File copy;
  // The target `to` is resolved from the working folder, not from this folder, because AT_FDCWD is
  // passed with it.
  if (Result<void> copied = CopyToNewFileAt(fd_, name, AT_FDCWD, to, Durability::Scratch,
                                            CopyAccess::OwnerOnly, taken, opened, &copy);
      !copied)
    return copied.error();
  return copy;
}

Result<void> FolderHandle::Remove(const std::string& name) const {
  // With flags 0 this removes a file or link, never a folder.
  if (::unlinkat(fd_, name.c_str(), 0) != 0) return SystemError(errno);
  return {};
}

Result<void> FolderHandle::MoveInto(const std::string& name, const FolderHandle& to,
                                    const std::string& newName) const {
  return MoveReplacingAt(fd_, name, to.fd_, newName);
}

}  // namespace platform
