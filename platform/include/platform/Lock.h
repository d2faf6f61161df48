#pragma once
// An exclusive lock held by this process, released when the object goes or the process ends,
// however it ends. One type serves every lock of the program:
//  - a folder's lock (OnFolder): the application directory's edit lock, which every process that
//    edits its files takes around reading, changing and writing back one file, so that no two edits
//    interleave (reading needs no lock: the files are replaced whole); and the scanning lock on its
//    Temp, held from the start of scanning to its stop, one scanner per channel file;
//  - a named lock of a user (Named): each user has a lock of that name of their own, as each login
//    has its own named objects, and no other user can take or block it. It is a file in a folder
//    only the user can write: the home folder, else the user's runtime folder (XDG_RUNTIME_DIR,
//    else /run/user/<uid>). Names without an owner (abstract sockets, a shared /tmp) are never
//    used, as another user could take them first. On Windows it is a named mutex in the login's
//    own namespace.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/Result.h"

namespace platform {

class Lock {
 public:
  // Waits up to waitMilliseconds for the lock on the folder (UTF-8 path); an error when the folder
  // cannot be opened, or (ErrorCode::Busy) another holder keeps the lock longer than that.
  static Result<std::unique_ptr<Lock>> OnFolder(const std::string& folder, int waitMilliseconds);
  // The user's lock of that name, or nothing when another holder has it; an error when the user has
  // no private folder to keep it in, or the file cannot be made there.
  static Result<std::unique_ptr<Lock>> Named(const std::string& name);
  // Tells the holder of the user's lock of that name that another start wanted it (a file beside
  // the lock's own); an error when there is no holder's file to knock at or the knock cannot be
  // left.
  static Result<void> Knock(const std::string& name);
  // For the holder of a named lock: true once for each knock since the last call (knocks before
  // the lock was taken do not count).
  bool Knocked();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  struct Key {};

 public:
  // handle: what holds the lock, the locked file's or folder's descriptor (Linux) or the named
  // mutex's handle (Windows); removeOnRelease: the file a named lock removes when it lets go (empty
  // for a folder and on Windows).
  Lock(Key, std::intptr_t handle, std::string removeOnRelease)
      : handle_(handle), removeOnRelease_(std::move(removeOnRelease)) {}

 private:
  std::intptr_t handle_;
  std::string removeOnRelease_;
};

}  // namespace platform
