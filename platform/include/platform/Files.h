#pragma once
// Files and folders. Paths are UTF-8, as the system takes them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Result.h"

namespace platform {

// The file's last modification time as a DOS date and time (two-second steps); -1 when the file
// does not exist.
int32_t FileAge(const std::string& path);

bool FileExists(const std::string& path);

// A text that changes whenever the file is written, replaced or its attributes change (size,
// modification and change times, inode), and stays the same while it is left alone; empty when
// it does not exist.
std::string FileStateText(const std::string& path);

// A regular file (or a link to one) that this process may execute.
bool IsExecutableFile(const std::string& path);

// The process's current directory without a trailing separator; empty when it cannot be had.
std::string CurrentDirectory();

// An open file; closed when it goes out of scope.
class File {
 public:
  enum class Mode {
    Read,                // existing file, reading
    ReadWriteExisting,   // existing file, reading and writing
    AppendCreate,        // writing at the end, created when missing
    WriteTruncateCreate  // writing, created when missing, emptied when present
  };

  File() = default;
  static Result<File> Open(const std::string& path, Mode mode);
  // Only closing is the system's own.
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  bool IsOpen() const { return fd_ >= 0; }
  // Bytes read, fewer than size only at the end of the file (0 there). An error after some bytes
  // were read gives those bytes; the next read reports it.
  Result<std::size_t> Read(void* buffer, std::size_t size);
  // The same from offset, leaving the file's position where it is.
  Result<std::size_t> ReadAt(void* buffer, std::size_t size, uint64_t offset);
  // Every byte written, or the error.
  Result<void> Write(const void* data, std::size_t size);
  // Appends every byte or none: when the disk takes only part of them (full, over quota), the
  // file is cut back to where this write began, so it never ends in half a record.
  Result<void> AppendWhole(const void* data, std::size_t size);
  Result<void> SeekToStart();
  Result<uint64_t> Size() const;
  void Close();

  // A name by which this process reaches this very file for as long as it stays open, whatever
  // its own name names by then.
  Result<std::string> PathToItself() const;

  // The open descriptor, and a file made of one this takes over: for the platform's own use.
  int Descriptor() const { return fd_; }
  static File Adopt(int descriptor) {
    File file;
    file.fd_ = descriptor;
    return file;
  }

 private:
  int fd_ = -1;
};

// The whole content of a file.
Result<std::string> ReadWholeFile(const std::string& path);

// The whole content of a file of at most `limit` bytes; a larger one is refused (TooLarge) after
// reading no more than limit + 1 bytes of it.
Result<std::string> ReadWholeFile(const std::string& path, std::size_t limit);

// Writes a file through a new temporary file in the same folder that is flushed to disk and
// renamed into place (as NewFile.h describes), so that a failed write leaves the previous file
// intact and a reader never sees a half-written file. The file keeps the permissions of the one it
// replaces. The error's text names the step and the temporary file.
Result<void> WriteFileReplacing(const std::string& path, const void* data, std::size_t size);

// Writes an existing file over from its start and cuts it to the new size, for a folder in which
// no temporary file can be made beside it. A failure part way leaves the file damaged: use it
// only where WriteFileReplacing cannot work.
Result<void> OverwriteFile(const std::string& path, const void* data, std::size_t size);

Result<void> RemoveFile(const std::string& path);
bool DirectoryExists(const std::string& path);

}  // namespace platform
