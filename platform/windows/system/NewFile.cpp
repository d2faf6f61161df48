/*
 * Copies a file to a new path by writing a temporary file beside the destination, then renaming it
 * over the destination only after the content, the last-write time and any owner-only rights are
 * in place, so the final name is replaced in one rename. The source is opened without following
 * links and refused unless it is a regular disk file. Its identity can be handed to the caller and
 * is read again after the copy, and a change refuses the copy. TemporaryFile owns the temporary's
 * handle and name and deletes the file on destruction unless PlaceAs renamed it.
 */
#include "platform/NewFile.h"

#include <random>
#include <vector>

#include "TemporaryName.h"
#include "system/FileIdentity.h"
#include "system/Security.h"
#include "system/Win32.h"

namespace platform {

namespace {

// A bare name stays in the working folder: "out.txt" gives "."; "C:\a\b.txt" gives "C:\a", with no
// trailing separator, which TemporaryFile adds back.
std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// A new file under a temporary name beside its final place; removed again unless it was
// renamed into place.
class TemporaryFile {
 public:
  // Makes up to 32 random names. Only a name clash leads to another try; any other failure stops
  // at once. On failure path_ is emptied so the destructor deletes nothing, and error_ keeps the
  // cause for OpenError.
  explicit TemporaryFile(const std::string& folder) {
    std::random_device random;
    for (int attempt = 0; attempt < 32; ++attempt) {
      char unique[64];
      // The process id and two random 32-bit values, eight hex digits each, keep names from
      // clashing across processes and attempts.
      std::snprintf(unique, sizeof unique, "%s%lu-%08x%08x%s", kTemporaryPrefix,
                    GetCurrentProcessId(), random(), random(), kTemporarySuffix);
      path_ = folder + "\\" + unique;
      // CREATE_NEW never opens what is there, a link included.
      handle_ = win32::Handle(CreateFileW(win32::Wide(path_).c_str(), GENERIC_WRITE | WRITE_DAC, 0,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (handle_.Valid()) return;
      if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    error_ = win32::LastError("Creating a new file in " + folder);
    path_.clear();
  }
  // The handle goes first: opened with no sharing, the file cannot be deleted while it is open.
  ~TemporaryFile() {
    handle_.Reset(nullptr);
    if (!path_.empty() && !placed_) DeleteFileW(win32::Wide(path_).c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool IsOpen() const { return handle_.Valid(); }
  const Error& OpenError() const { return error_; }
  HANDLE Get() const { return handle_.Get(); }

  // Repeats until every byte is written. A write that reports zero bytes counts as failure, so the
  // loop cannot spin forever.
  Result<void> Write(const char* data, DWORD size) {
    while (size > 0) {
      DWORD written = 0;
      if (!WriteFile(handle_.Get(), data, size, &written, nullptr) || written == 0)
        return win32::LastError("Writing " + path_);
      data += written;
      size -= written;
    }
    return {};
  }

  // placed_ is set only after a successful rename; on any earlier return the destructor removes
  // the temporary.
  Result<void> PlaceAs(const std::string& to, Durability durability) {
    if (durability == Durability::Flushed && !FlushFileBuffers(handle_.Get()))
      return win32::LastError("Writing " + path_ + " to disk");
    // Closed before the rename, since the unshared handle would keep the file from being moved.
    handle_.Reset(nullptr);
    // Replaces whatever bears the name, a link included, which is itself replaced.
    if (!MoveFileExW(win32::Wide(path_).c_str(), win32::Wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return win32::LastError("Renaming the new file to " + to);
    placed_ = true;
    return {};
  }

 private:
  std::string path_;
  win32::Handle handle_;
  Error error_;
  bool placed_ = false;
};

}  // namespace

// Order: open and check the source, note its identity, call opened, create the temporary, restrict
// it, copy in 64 KiB blocks, copy the time, check the identity again, then rename.
Result<void> CopyToNewFile(const std::string& from, const std::string& to, Durability durability,
                           CopyAccess access, FileIdentity* taken,
                           const std::function<void()>& opened) {
  // The link itself, never what it points to; a device or folder is refused below.
  win32::Handle source(
      CreateFileW(win32::Wide(from).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source.Valid()) return win32::LastError("Opening " + from);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(source.Get(), &info)) return win32::LastError("Reading " + from);
  if (GetFileType(source.Get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return Error{ErrorCode::Other, 0, from + " is no regular file"};
  // May be empty when the identity cannot be read; then *taken is left as it was.
  const std::optional<FileIdentity> before = win32::IdentityOfHandle(source.Get());
  if (taken && before) *taken = *before;
  if (opened) opened();

  TemporaryFile out(FolderOf(to));
  if (!out.IsOpen()) return out.OpenError();
  // Restricted before any content is written, so no data sits in the file under the folder's
  // inherited rights.
  if (access == CopyAccess::OwnerOnly) {
    if (Result<void> owned = win32::MakeOwnerOnly(out.Get()); !owned) return owned;
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(source.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
      return win32::LastError("Reading " + from);
    if (read == 0) break;
    if (Result<void> written = out.Write(buffer.data(), read); !written) return written;
  }
  // Only the last-write time is carried over; creation and access times stay as the system set
  // them.
  if (!SetFileTime(out.Get(), nullptr, nullptr, &info.ftLastWriteTime))
    return win32::LastError("Setting the time of the copy of " + from);
  // Checked only when the caller asked for the identity.
  if (taken && win32::IdentityOfHandle(source.Get()) != before)
    return Error{ErrorCode::Busy, 0, from + " was written to while it was copied"};
  if (Result<void> placed = out.PlaceAs(to, durability); !placed) return placed;
  // The read-only mark is the mode that goes with a moved file.
  if (access == CopyAccess::KeepMode && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(win32::Wide(to).c_str(), FILE_ATTRIBUTE_READONLY);
  return {};
}

// A failure to read the attributes, such as denied access, also reads as absent.
bool EntryExists(const std::string& path) {
  return GetFileAttributesW(win32::Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace platform
