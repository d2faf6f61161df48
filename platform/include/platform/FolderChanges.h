#pragma once
// Whether a channel folder may hold something new since it was last listed, so that an idle
// folder is not listed at every pass. Folders are watched with the system's file change
// notification where the file system reports every change to it (local disks, tmpfs); on others
// (network file systems, whose remote changes go unreported), without a watch (the system's
// limit reached) or after lost notifications, the answer is always yes.
#include <memory>
#include <string>

namespace platform {

class FolderChanges {
 public:
  FolderChanges();
  ~FolderChanges();
  FolderChanges(const FolderChanges&) = delete;
  FolderChanges& operator=(const FolderChanges&) = delete;

  // Takes the notifications and mount table changes that have arrived, once for a whole pass
  // over the folders: what arrives later counts at the next pass.
  void NewPass();
  // True unless the folder is watched, its last listing found no file, and up to the last
  // NewPass nothing has been created, moved in, written, changed or replaced in it.
  bool NeedsListing(const std::string& folder);
  // Called right before the folder is listed: changes from now on count for the next question.
  void ListingStarts(const std::string& folder);
  // Called when the listing yielded a file: the folder is listed again next time, since the file
  // may still be there (a job that failed, a file still being written).
  void FoundFiles(const std::string& folder);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
