#pragma once
// Listing a folder's print files. Paths and names are UTF-8, as the system takes them.
#include <memory>
#include <string>

#include "platform/Result.h"

namespace platform {

class FolderHandle;

// An open listing of one folder, closed when it goes out of scope. It yields regular files only,
// in the order the file system delivers them: never a directory, symbolic link, FIFO, socket or
// device, so a link placed in a watched folder cannot make the server read another file.
class RegularFileListing {
 public:
  // The listing, or why the folder cannot be opened.
  static Result<RegularFileListing> Open(const std::string& folder);
  // The listing of a folder held open (FolderHandle.h).
  static Result<RegularFileListing> Open(const FolderHandle& folder);
  ~RegularFileListing();
  RegularFileListing(RegularFileListing&&) noexcept;
  RegularFileListing& operator=(RegularFileListing&&) noexcept;

  // The next regular file's name; false at the end of the listing.
  bool Next(std::string& name);

 private:
  struct State;
  explicit RegularFileListing(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// True when the folder holds no entry but "." and ".." (hidden files and sub-folders count);
// a folder that cannot be listed counts as empty.
bool IsFolderEmpty(const std::string& folder);

}  // namespace platform
