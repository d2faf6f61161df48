/*
 * Lists the regular files of a folder one name at a time, opened either by path or from an open
 * folder handle. It also tells whether a folder has any entry besides "." and "..". State owns the
 * DIR stream, so the stream closes when the listing is destroyed, and moving the listing carries
 * the stream along.
 */
#include "platform/Directory.h"

#include "platform/FolderHandle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

struct RegularFileListing::State {
  DIR* dir = nullptr;
  ~State() {
    if (dir) closedir(dir);
  }
};

RegularFileListing::RegularFileListing(std::unique_ptr<State> state) : state_(std::move(state)) {}

RegularFileListing::~RegularFileListing() = default;
RegularFileListing::RegularFileListing(RegularFileListing&&) noexcept = default;
RegularFileListing& RegularFileListing::operator=(RegularFileListing&&) noexcept = default;

Result<RegularFileListing> RegularFileListing::Open(const std::string& folder) {
  auto state = std::make_unique<State>();
  state->dir = opendir(folder.c_str());
  if (!state->dir) return SystemError(errno);
  return RegularFileListing(std::move(state));
}

Result<RegularFileListing> RegularFileListing::Open(const FolderHandle& folder) {
  // A descriptor of its own: closedir closes it.
  const int fd = ::openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SystemError(errno);
  auto state = std::make_unique<State>();
  state->dir = fdopendir(fd);
  if (!state->dir) {
    const int error = errno;
    ::close(fd);
    return SystemError(error);
  }
  return RegularFileListing(std::move(state));
}

// Names come in readdir order; the method returns false once the stream ends. Symbolic links are
// skipped, because both DT_LNK and the no-follow stat describe the link rather than its target.
bool RegularFileListing::Next(std::string& name) {
  while (dirent* entry = readdir(state_->dir)) {
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN) {
      // Some file systems do not type their entries: ask without following a link.
      struct stat st {};
      regular = fstatat(dirfd(state_->dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode);
    }
    if (!regular) continue;
    name = entry->d_name;
    return true;
  }
  return false;
}

}  // namespace platform

namespace platform {

bool IsFolderEmpty(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  // A folder that cannot be opened (missing, not a folder, no permission) counts as empty.
  if (!dir) return true;
  bool empty = true;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  closedir(dir);
  return empty;
}

}  // namespace platform
