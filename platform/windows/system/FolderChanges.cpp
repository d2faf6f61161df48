#include "platform/FolderChanges.h"

#include <map>

#include "system/Win32.h"

// Each folder listed is watched with a change notification handle for names, sizes, writes and
// attributes of the files in it. Folders on network drives are never watched: the server does
// not report every change another machine makes.
namespace platform {

namespace {

struct Watch {
  HANDLE notification = INVALID_HANDLE_VALUE;
  bool changed = true;     // a change was taken by the last NewPass
  bool foundFiles = true;  // the last listing yielded a file
  Watch() = default;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() {
    if (notification != INVALID_HANDLE_VALUE) FindCloseChangeNotification(notification);
  }
  // Whether a change arrived since the handle was last armed; arms it again.
  bool TakeChange() {
    if (WaitForSingleObject(notification, 0) != WAIT_OBJECT_0) return false;
    FindNextChangeNotification(notification);
    return true;
  }
};

bool OnNetworkDrive(const std::wstring& folder) {
  wchar_t volume[MAX_PATH] = {};
  return GetVolumePathNameW(folder.c_str(), volume, MAX_PATH) &&
         GetDriveTypeW(volume) == DRIVE_REMOTE;
}

}  // namespace

struct FolderChanges::State {
  std::map<std::string, Watch> watches;
};

FolderChanges::FolderChanges() : state_(std::make_unique<State>()) {}
FolderChanges::~FolderChanges() = default;

void FolderChanges::NewPass() {
  for (auto& [folder, watch] : state_->watches) {
    if (watch.TakeChange()) watch.changed = true;
  }
}

bool FolderChanges::NeedsListing(const std::string& folder) {
  const auto found = state_->watches.find(folder);
  if (found == state_->watches.end()) return true;
  const Watch& watch = found->second;
  return watch.notification == INVALID_HANDLE_VALUE || watch.foundFiles || watch.changed;
}

void FolderChanges::ListingStarts(const std::string& folder) {
  Watch& watch = state_->watches[folder];
  if (watch.notification == INVALID_HANDLE_VALUE) {
    const std::wstring wide = win32::Wide(folder);
    if (!OnNetworkDrive(wide)) {
      watch.notification = FindFirstChangeNotificationW(
          wide.c_str(), FALSE,
          FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
              FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES);
    }
  } else {
    // What arrived before this listing is seen by it.
    watch.TakeChange();
  }
  watch.changed = false;
  watch.foundFiles = false;
}

void FolderChanges::FoundFiles(const std::string& folder) {
  state_->watches[folder].foundFiles = true;
}

}  // namespace platform
