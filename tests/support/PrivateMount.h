#pragma once
// Mounts of a test's own: a small tmpfs (another file system, or a full one) or a bind mount,
// made in a mount namespace that only the calling thread enters, so that no other process on
// the machine, and no other test running at the same time, sees them. Unmounted when the object
// goes. They need root (CAP_SYS_ADMIN); elsewhere Made() is false and Why() tells.
#include <filesystem>
#include <string>

class PrivateMount {
 public:
  // A tmpfs on `on` with mount options such as "size=64k"; read-only when asked.
  static PrivateMount Tmpfs(const std::filesystem::path& on, const std::string& options,
                            bool readOnly = false);
  // `from` (a file or a folder) mounted over `onto` as well: unlink and rename of `onto` then
  // fail with EBUSY, as for any mount point.
  static PrivateMount Bind(const std::filesystem::path& from, const std::filesystem::path& onto);

  PrivateMount(PrivateMount&& other) noexcept;
  PrivateMount& operator=(PrivateMount&&) = delete;
  PrivateMount(const PrivateMount&) = delete;
  PrivateMount& operator=(const PrivateMount&) = delete;
  ~PrivateMount();

  bool Made() const { return !target_.empty(); }
  const std::string& Why() const { return why_; }
  // Unmounts now.
  void Release();
  // Makes the mount read-only in place: what is open in it stays open, and writes through those
  // handles fail with EROFS. Empty on success, else why not.
  std::string RemountReadOnly();

 private:
  PrivateMount() = default;
  std::filesystem::path target_;
  std::string why_;
};
