#pragma once
// Files and folders. Paths are UTF-8, as the system takes them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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
  static File Open(const std::string& path, Mode mode);
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool IsOpen() const { return fd_ >= 0; }
  int LastError() const { return error_; }
  // Bytes read; 0 at the end of the file; -1 on error.
  std::ptrdiff_t Read(void* buffer, std::size_t size);
  // The same from offset, leaving the file's position where it is.
  std::ptrdiff_t ReadAt(void* buffer, std::size_t size, uint64_t offset);
  // True when every byte was written.
  bool Write(const void* data, std::size_t size);
  // Appends every byte or none: when the disk takes only part of them (full, over quota), the
  // file is cut back to where this write began, so it never ends in half a record.
  bool AppendWhole(const void* data, std::size_t size);
  bool SeekToStart();
  // -1 on error.
  int64_t Size() const;
  void Close();

 private:
  int fd_ = -1;
  int error_ = 0;
};

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes a file through a temporary file in the same folder that is renamed into place, so that
// a failed write leaves the previous file intact and a reader never sees a half-written file.
bool WriteFileReplacing(const std::string& path, const void* data, std::size_t size,
                        std::string* error = nullptr);

// Writes an existing file over from its start and cuts it to the new size, for a folder in which
// no temporary file can be made beside it. A failure part way leaves the file damaged: use it
// only where WriteFileReplacing cannot work.
bool OverwriteFile(const std::string& path, const void* data, std::size_t size,
                   std::string* error = nullptr);

// On failure *error holds the error number.
bool RemoveFile(const std::string& path, int* error = nullptr);
bool MakeDirectory(const std::string& path);
bool DirectoryExists(const std::string& path);

// Text of a system error number.
std::string ErrorText(int error);

}  // namespace platform
