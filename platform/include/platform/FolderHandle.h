#pragma once
// A folder held open, and the work on the files in it done through that hold. Once open, the
// handle is the folder it found: a user who later replaces the folder, or a folder above it, by a
// link cannot make an operation land elsewhere, as re-resolving the path would. Names are single
// file names (no '/'), paths UTF-8.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/FileCompleteness.h"
#include "platform/Files.h"
#include "platform/FolderRights.h"
#include "platform/Result.h"

namespace platform {

class FolderHandle {
 public:
  // Opens a folder, walking its path one part at a time without ever following a link that a user
  // other than root or this process's user could have placed (the rule CheckNoForeignLinks
  // tells). ErrorCode::Untrusted names such a link; a part that is missing or not a folder gives
  // the system's error.
  static Result<FolderHandle> Open(const std::string& path);
  ~FolderHandle();
  FolderHandle(FolderHandle&&) noexcept;
  FolderHandle& operator=(FolderHandle&&) noexcept;

  // The path it was opened by, for messages.
  const std::string& Shown() const { return shown_; }
  // The open descriptor (a folder's handle on Windows), for the platform's own use.
  int Descriptor() const { return static_cast<int>(fd_); }
  std::intptr_t NativeHandle() const { return fd_; }

  // Whether this process may create and remove files in the folder.
  FolderCheck CheckTakesFiles() const;
  // Whether this process may remove the named file (see CheckRemoval).
  RemovalCheck CheckRemoval(const std::string& name) const;
  // See IsFileComplete and IsReadOnlyFile (FileCompleteness.h).
  bool IsFileComplete(const std::string& name, CompletenessMethod* used = nullptr) const;
  bool IsReadOnlyFile(const std::string& name) const;
  // The named entry's identity, links not followed.
  std::optional<FileIdentity> IdentityOf(const std::string& name) const;
  // Whether anything bears the name, a link included.
  bool Holds(const std::string& name) const;

  // Copies the named regular file to `to` as CopyFileTaken (FileTransfer.h) does, and gives the
  // copy open for reading: what reads it later goes through this, not through its name.
  Result<File> CopyTaken(const std::string& name, const std::string& to, FileIdentity* taken,
                         const std::function<void()>& opened = {}) const;
  // Removes the named entry.
  Result<void> Remove(const std::string& name) const;
  // Moves the named file into another open folder under a new name, replacing what bears it there;
  // across file systems as MoveFileReplacing does, both ends through their handles.
  Result<void> MoveInto(const std::string& name, const FolderHandle& to,
                        const std::string& newName) const;

 private:
  FolderHandle(std::intptr_t fd, std::string shown) : fd_(fd), shown_(std::move(shown)) {}
  std::intptr_t fd_ = -1;
  std::string shown_;
};

}  // namespace platform
