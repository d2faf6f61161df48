#include "platform/FolderHandle.h"

#include "platform/FileTransfer.h"
#include "platform/Files.h"
#include "platform/NewFile.h"
#include "system/Win32.h"

// The folder is held by a handle opened without FILE_SHARE_DELETE: while it is held, nobody can
// rename, remove or replace the folder itself (the system refuses with a sharing violation). A
// folder above it may still be renamed; names are therefore taken relative to where the handle's
// folder is now (its final path, asked of the handle each time), never to the path it was opened
// by, so that an operation follows the folder and cannot land in one put in its old place.
namespace platform {

namespace {

HANDLE Raw(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

void Close(std::intptr_t h) {
  if (h != -1 && h != 0) CloseHandle(Raw(h));
}

}  // namespace

Result<FolderHandle> FolderHandle::Open(const std::string& path) {
  if (Result<void> links = CheckNoForeignLinks(path); !links) return links.error();
  win32::Handle h(
      CreateFileW(win32::Wide(path).c_str(),
                  FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.Valid()) return win32::LastError("Opening the folder " + path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.Get(), &info))
    return win32::LastError("Reading the folder " + path);
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return SystemError(ERROR_DIRECTORY, path + ": " + ErrorText(ERROR_DIRECTORY));
  return FolderHandle(reinterpret_cast<std::intptr_t>(h.Release()), path);
}

FolderHandle::~FolderHandle() {
  Close(fd_);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), shown_(std::move(other.shown_)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    Close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    shown_ = std::move(other.shown_);
  }
  return *this;
}

namespace {

// The named entry where the held folder is now; empty when the handle cannot tell.
std::string EntryOf(std::intptr_t folder, const std::string& name) {
  const std::string here = win32::FinalPath(Raw(folder));
  if (here.empty() || name.find_first_of("\\/") != std::string::npos) return std::string();
  return here + (here.back() == '\\' ? "" : "\\") + name;
}

Error Unresolved(const std::string& shown) {
  return Error{ErrorCode::NotFound, ERROR_PATH_NOT_FOUND,
               "The folder " + shown + " held open cannot be told where it is"};
}

}  // namespace

FolderCheck FolderHandle::CheckTakesFiles() const {
  const std::string here = win32::FinalPath(Raw(fd_));
  if (here.empty()) return {FolderCheck::Verdict::Missing, ERROR_PATH_NOT_FOUND};
  return CheckFolderTakesFiles(here);
}

RemovalCheck FolderHandle::CheckRemoval(const std::string& name) const {
  const std::string entry = EntryOf(fd_, name);
  if (entry.empty()) return {RemovalCheck::Verdict::FolderRefuses, ERROR_PATH_NOT_FOUND};
  return platform::CheckRemoval(entry);
}

bool FolderHandle::IsFileComplete(const std::string& name, CompletenessMethod* used) const {
  const std::string entry = EntryOf(fd_, name);
  return !entry.empty() && platform::IsFileComplete(entry, used);
}

bool FolderHandle::IsReadOnlyFile(const std::string& name) const {
  const std::string entry = EntryOf(fd_, name);
  return !entry.empty() && platform::IsReadOnlyFile(entry);
}

std::optional<FileIdentity> FolderHandle::IdentityOf(const std::string& name) const {
  const std::string entry = EntryOf(fd_, name);
  if (entry.empty()) return std::nullopt;
  return platform::IdentityOf(entry);
}

bool FolderHandle::Holds(const std::string& name) const {
  const std::string entry = EntryOf(fd_, name);
  return !entry.empty() && EntryExists(entry);
}

Result<File> FolderHandle::CopyTaken(const std::string& name, const std::string& to,
                                     FileIdentity* taken,
                                     const std::function<void()>& opened) const {
  const std::string entry = EntryOf(fd_, name);
  if (entry.empty()) return Unresolved(shown_);
  if (Result<void> copied = CopyFileTaken(entry, to, taken, opened); !copied) return copied.error();
  // Held open without delete sharing, the copy can be neither renamed nor replaced while it is
  // read; its folder is the program's own, closed to others.
  return File::Open(to, File::Mode::Read);
}

Result<void> FolderHandle::Remove(const std::string& name) const {
  const std::string entry = EntryOf(fd_, name);
  if (entry.empty()) return Unresolved(shown_);
  return RemoveFile(entry);
}

Result<void> FolderHandle::MoveInto(const std::string& name, const FolderHandle& to,
                                    const std::string& newName) const {
  const std::string from = EntryOf(fd_, name);
  if (from.empty()) return Unresolved(shown_);
  const std::string target = EntryOf(to.fd_, newName);
  if (target.empty()) return Unresolved(to.shown_);
  return MoveFileReplacing(from, target);
}

}  // namespace platform
