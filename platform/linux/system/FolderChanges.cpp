#include "platform/FolderChanges.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace platform {
namespace {

// A watched folder's own move or deletion is reported, and a new mount shows in the mount table;
// what neither shows (a folder above it replaced) is found by looking the folder up again, which
// for 100 idle folders every second cost a third of the idle scanning loop.
constexpr auto kIdentityRecheck = std::chrono::seconds(10);

constexpr uint32_t kEvents = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB |
                             IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems whose notifications report every change made to them. Network and FUSE file
// systems report only what this machine does.
bool ReportsEveryChange(const std::string& folder) {
  struct statfs fs {};
  if (statfs(folder.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:  // containers: changes made through the overlay are reported
    case 0x2011BAB0:             // exFAT
    case MSDOS_SUPER_MAGIC:
    case 0x5346544E:  // NTFS
      return true;
    default:
      return false;
  }
}

}  // namespace

struct FolderChanges::State {
  struct Folder {
    int watch = -1;  // -1: not watched, always listed
    dev_t device = 0;
    ino_t inode = 0;
    bool changed = true;
    std::chrono::steady_clock::time_point identityChecked{};
  };
  int fd = -1;
  int mounts = -1;  // the mount table, which reports each change to it
  std::map<std::string, Folder> folders;
  std::map<int, std::vector<std::string>> byWatch;
  std::chrono::steady_clock::time_point passStarted;

  ~State() {
    if (fd >= 0) close(fd);
    if (mounts >= 0) close(mounts);
  }

  // True when something was mounted or unmounted since the last call, or when that cannot be
  // told.
  bool MountsChanged() {
    if (mounts < 0) return true;
    pollfd p{mounts, POLLPRI, 0};
    return poll(&p, 1, 0) != 0;
  }

  void MarkAllChanged() {
    for (auto& [name, folder] : folders) folder.changed = true;
  }

  void Forget(int watch) {
    auto it = byWatch.find(watch);
    if (it == byWatch.end()) return;
    for (const std::string& name : it->second) {
      auto f = folders.find(name);
      if (f != folders.end()) {
        f->second.watch = -1;
        f->second.changed = true;
      }
    }
    byWatch.erase(it);
  }

  // Takes every notification that has arrived.
  void Drain() {
    if (fd < 0) return;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) return;  // EAGAIN: nothing more
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
          MarkAllChanged();
          continue;
        }
        if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
          Forget(event->wd);
          continue;
        }
        auto it = byWatch.find(event->wd);
        if (it == byWatch.end()) continue;
        for (const std::string& name : it->second) folders[name].changed = true;
      }
    }
  }
};

FolderChanges::FolderChanges() : state_(std::make_unique<State>()) {
  state_->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  state_->mounts = open("/proc/thread-self/mountinfo", O_RDONLY | O_CLOEXEC);
}

FolderChanges::~FolderChanges() = default;

void FolderChanges::NewPass() {
  State& s = *state_;
  s.Drain();
  // A folder covered by a mount is another folder than the one watched: look again at once.
  if (s.MountsChanged()) {
    for (auto& [name, f] : s.folders) f.identityChecked = {};
  }
  s.passStarted = std::chrono::steady_clock::now();
}

bool FolderChanges::NeedsListing(const std::string& folder) {
  State& s = *state_;
  auto it = s.folders.find(folder);
  if (it == s.folders.end() || it->second.watch < 0 || it->second.changed) return true;
  // A folder replaced is another folder than the one watched.
  const auto now = s.passStarted;
  State::Folder& f = it->second;
  if (now - f.identityChecked < kIdentityRecheck) return false;
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || st.st_dev != f.device || st.st_ino != f.inode) {
    return true;
  }
  f.identityChecked = now;
  return false;
}

void FolderChanges::ListingStarts(const std::string& folder) {
  State& s = *state_;
  s.Drain();
  State::Folder& f = s.folders[folder];
  struct stat st {};
  const bool present = stat(folder.c_str(), &st) == 0;
  if (f.watch >= 0 && (!present || st.st_dev != f.device || st.st_ino != f.inode)) {
    // The watch follows the old folder; this name now means another one.
    auto& names = s.byWatch[f.watch];
    std::erase(names, folder);
    if (names.empty()) {
      inotify_rm_watch(s.fd, f.watch);
      s.byWatch.erase(f.watch);
    }
    f.watch = -1;
  }
  if (f.watch < 0 && present && s.fd >= 0 && ReportsEveryChange(folder)) {
    const int watch = inotify_add_watch(s.fd, folder.c_str(), kEvents);
    if (watch >= 0) {
      f.watch = watch;
      f.device = st.st_dev;
      f.inode = st.st_ino;
      auto& names = s.byWatch[watch];
      if (std::find(names.begin(), names.end(), folder) == names.end()) names.push_back(folder);
    }
  }
  f.identityChecked =
      present ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  f.changed = false;
}

void FolderChanges::FoundFiles(const std::string& folder) {
  state_->folders[folder].changed = true;
}

}  // namespace platform
