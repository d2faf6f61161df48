/*
 * Gives files, paths and whole-file writes their Windows form. File wraps a C runtime descriptor
 * opened with _wopen, in binary mode and not inherited. Its reads and writes loop in chunks small
 * enough for the runtime's unsigned counts and int results. The free functions ask the attributes
 * and handle information of a path, pack DOS date-time stamps, and write whole files either
 * through a temporary that is renamed over the old one or in place. Failures of runtime calls are
 * built from _doserrno, failures of Win32 calls by win32::LastError.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <vector>

#include "platform/Clock.h"
#include "system/Win32.h"

namespace platform {

namespace {

// The C runtime's descriptors sit on Win32 handles: File keeps the interface's descriptor and the
// runtime maps it to the handle, opened with wide-character names and in binary mode.
int OpenFlags(File::Mode mode) {
  switch (mode) {
    case File::Mode::Read:
      return _O_RDONLY;
    case File::Mode::ReadWriteExisting:
      return _O_RDWR;
    case File::Mode::AppendCreate:
      return _O_WRONLY | _O_APPEND | _O_CREAT;
    case File::Mode::WriteTruncateCreate:
      return _O_WRONLY | _O_CREAT | _O_TRUNC;
  }
  // Reached only for a value outside the enumeration, which then opens read-only.
  return _O_RDONLY;
}

Error ErrnoError(const std::string& what) {
  // The runtime keeps the Win32 error of the call that failed.
  return SystemError(static_cast<int>(_doserrno),
                     what + ": " + ErrorText(static_cast<int>(_doserrno)));
}

bool AttributesOf(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return GetFileAttributesExW(win32::Wide(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

}  // namespace

// The last write time is turned into local time and packed with the DOS date in the high 16 bits
// and the time in the low 16. A folder, a missing path or a time the DOS format cannot hold gives
// -1.
int32_t FileAge(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!AttributesOf(path, data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  FILETIME local{};
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
      !FileTimeToDosDateTime(&local, &date, &time)) {
    return -1;
  }
  return static_cast<int32_t>((static_cast<uint32_t>(date) << 16) | time);
}

bool FileExists(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return AttributesOf(path, data) && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return AttributesOf(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Read through the file's handle: the volume and file index tell a replaced file apart, the
// sizes and times a rewritten one.
std::string FileStateText(const std::string& path) {
  // Yields an empty string when the file cannot be opened or read; otherwise
  // volume:index:size:ticks:attributes, with number(0, serial) printing the serial alone.
  const win32::Handle h = win32::OpenForAttributes(path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!h.Valid() || !GetFileInformationByHandle(h.Get(), &info)) return std::string();
  const auto number = [](DWORD high, DWORD low) {
    return std::to_string((static_cast<uint64_t>(high) << 32) | low);
  };
  return number(0, info.dwVolumeSerialNumber) + ":" +
         number(info.nFileIndexHigh, info.nFileIndexLow) + ":" +
         number(info.nFileSizeHigh, info.nFileSizeLow) + ":" +
         std::to_string(win32::Ticks(info.ftLastWriteTime)) + ":" +
         std::to_string(info.dwFileAttributes);
}

// Existence is asked first, so a folder gives false; GetBinaryTypeW succeeds only for a file it
// recognises as an executable kind.
bool IsExecutableFile(const std::string& path) {
  DWORD type = 0;
  return FileExists(path) && GetBinaryTypeW(win32::Wide(path).c_str(), &type) != 0;
}

std::string CurrentDirectory() {
  // Asked with no buffer, the call returns the length the name needs including the terminator;
  // filled, it returns the characters written without it. For "C:\work" that is 8, then 7. A
  // result of n or more means the folder changed between the calls.
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return std::string();
  std::wstring buffer(n, L'\0');
  const DWORD written = GetCurrentDirectoryW(n, buffer.data());
  if (written == 0 || written >= n) return std::string();
  buffer.resize(written);
  // A drive root keeps its separator ("C:\"); any other folder loses it.
  if (buffer.size() > 3 && buffer.back() == L'\\') buffer.pop_back();
  return win32::Narrow(buffer);
}

Result<File> File::Open(const std::string& path, Mode mode) {
  File file;
  // The permission bits matter only when _O_CREAT makes a new file, and give it writable.
  // _O_NOINHERIT keeps the descriptor from child processes.
  file.fd_ = _wopen(win32::Wide(path).c_str(), OpenFlags(mode) | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
  if (file.fd_ < 0) return ErrnoError("Opening " + path);
  return file;
}

void File::Close() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
}

Result<std::string> File::PathToItself() const {
  if (fd_ < 0) return Error{ErrorCode::Other, 0, "the file is not open"};
  // The name the open handle has now; a file open without delete sharing cannot be renamed or
  // replaced under it.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  // If the name does not fit, n is the size needed including the terminator, and the buffer grows
  // to it for another try. On success n excludes the terminator, so the resize trims the name.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                              FILE_NAME_NORMALIZED);
    if (n == 0) return win32::LastError("Naming an open file");
    if (n < name.size()) {
      name.resize(n);
      return win32::Narrow(name);
    }
    name.resize(n);
  }
}

Result<std::size_t> File::Read(void* buffer, std::size_t size) {
  std::size_t total = 0;
  auto* out = static_cast<char*>(buffer);
  while (total < size) {
    // Chunks of at most 1u << 30 bytes (1 GiB) keep the count within unsigned and the result
    // within int.
    const std::size_t step = std::min<std::size_t>(size - total, 1u << 30);
    const int n = _read(fd_, out + total, static_cast<unsigned>(step));
    if (n < 0) {
      // A failure after some bytes arrived returns those bytes instead of the error.
      if (total > 0) return total;
      return ErrnoError("Reading");
    }
    // At end of file the loop stops early and the caller gets a count shorter than size.
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

Result<std::size_t> File::ReadAt(void* buffer, std::size_t size, uint64_t offset) {
  // ReadFile with an offset leaves the descriptor's own position alone only on a handle opened
  // for overlapped reads, so the position is restored instead.
  const __int64 position = _telli64(fd_);
  if (position < 0 || _lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) {
    return ErrnoError("Seeking");
  }
  Result<std::size_t> n = Read(buffer, size);
  // The old position is restored whether or not the read succeeded.
  _lseeki64(fd_, position, SEEK_SET);
  return n;
}

Result<void> File::Write(const void* data, std::size_t size) {
  std::size_t total = 0;
  const auto* in = static_cast<const char*>(data);
  while (total < size) {
    const std::size_t step = std::min<std::size_t>(size - total, 1u << 30);
    const int n = _write(fd_, in + total, static_cast<unsigned>(step));
    // A result of 0 counts as a failure, so the loop cannot spin without progress.
    if (n <= 0) return ErrnoError("Writing");
    total += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> File::AppendWhole(const void* data, std::size_t size) {
  // The old end is remembered so that a failed write is cut back with _chsize_s, leaving the file
  // at its former length.
  const __int64 end = _lseeki64(fd_, 0, SEEK_END);
  if (end < 0) return ErrnoError("Seeking");
  Result<void> written = Write(data, size);
  if (!written) _chsize_s(fd_, end);
  return written;
}

Result<void> File::SeekToStart() {
  if (_lseeki64(fd_, 0, SEEK_SET) < 0) return ErrnoError("Seeking");
  return {};
}

Result<uint64_t> File::Size() const {
  struct _stat64 st {};
  if (_fstat64(fd_, &st) != 0) return ErrnoError("Reading the size");
  return static_cast<uint64_t>(st.st_size);
}

Result<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  Result<File> file = File::Open(path, File::Mode::Read);
  if (!file) return file.error();
  std::string content;
  // The file is read in 64 KiB chunks, and the limit is checked after each append. With a limit of
  // 100, a 100-byte file is returned and a 101-byte one is refused with TooLarge.
  std::vector<char> buffer(65536);
  for (;;) {
    Result<std::size_t> n = file->Read(buffer.data(), buffer.size());
    if (!n) return n.error();
    if (*n == 0) return content;
    content.append(buffer.data(), *n);
    if (content.size() > limit) {
      return Error{ErrorCode::TooLarge, 0,
                   path + " is larger than " + std::to_string(limit) + " bytes"};
    }
  }
}

Result<std::string> ReadWholeFile(const std::string& path) {
  // The string's length can never pass this limit, so in effect there is none.
  return ReadWholeFile(path, std::string().max_size() - 1);
}

// The new content goes to a temporary file beside the old one, flushed, then renamed over it
// (MoveFileEx with write-through), so a failure leaves the old file whole.
Result<void> WriteFileReplacing(const std::string& path, const void* data, std::size_t size) {
  // The temporary is the path with ".new" and the process id, such as "a.txt.new4242". CREATE_NEW
  // refuses a leftover file of that name instead of writing into it.
  const std::string temporary = path + ".new" + std::to_string(GetCurrentProcessId());
  {
    win32::Handle h(CreateFileW(win32::Wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.Valid()) return win32::LastError("Creating the temporary file " + temporary);
    DWORD written = 0;
    if (!WriteFile(h.Get(), data, static_cast<DWORD>(size), &written, nullptr) || written != size ||
        !FlushFileBuffers(h.Get())) {
      Error error = win32::LastError("Writing the temporary file " + temporary);
      // The temporary was opened shared with nobody, so its handle is given up before the delete,
      // which would otherwise be refused.
      h.Reset(nullptr);
      DeleteFileW(win32::Wide(temporary).c_str());
      return error;
    }
  }
  if (!MoveFileExW(win32::Wide(temporary).c_str(), win32::Wide(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Error error = win32::LastError("Renaming the temporary file " + temporary + " to " + path);
    // A failed rename leaves the old file as it was and removes the temporary.
    DeleteFileW(win32::Wide(temporary).c_str());
    return error;
  }
  return {};
}

Result<void> OverwriteFile(const std::string& path, const void* data, std::size_t size) {
  // Writes in place from the start of the file, and SetEndOfFile cuts off any old content beyond
  // the new. Readers may share the file while it is written, writers may not. With no temporary, a
  // failure part way can leave part new and part old content.
  win32::Handle h(CreateFileW(win32::Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!h.Valid() || !WriteFile(h.Get(), data, static_cast<DWORD>(size), &written, nullptr) ||
      written != size || !SetEndOfFile(h.Get()) || !FlushFileBuffers(h.Get())) {
    return win32::LastError("Overwriting " + path);
  }
  return {};
}

Result<void> RemoveFile(const std::string& path) {
  // The error is the one DeleteFileW leaves, such as a sharing violation while the file is open
  // elsewhere.
  if (!DeleteFileW(win32::Wide(path).c_str())) return win32::LastError("Deleting " + path);
  return {};
}

}  // namespace platform
