/*
 * Makes tmpfs and bind mounts inside a mount namespace that the calling thread enters on first use
 * and keeps. On failure it records a reason in why_ instead of throwing. Each factory enters the
 * namespace, then mounts. target_ is set only after a successful mount, so it serves both as the
 * made flag and as what Release detaches. A move hands the target over and clears it in the
 * source, so one object alone unmounts it.
 */
#include "PrivateMount.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace {

// Enters a mount namespace of this thread's own once; later mounts stay inside it.
bool EnterOwnMountNamespace(std::string& why) {
  // thread_local because unshare acts on the calling thread only; later calls on that thread go
  // straight to mounting.
  thread_local bool entered = false;
  if (entered) return true;
  if (unshare(CLONE_NEWNS) != 0) {
    why = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno) + " (needs root)";
    return false;
  }
  // Nothing mounted here may reach the namespace the thread came from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = std::string("making mounts private: ") + std::strerror(errno);
    return false;
  }
  entered = true;
  return true;
}

}  // namespace

PrivateMount PrivateMount::Tmpfs(const std::filesystem::path& on, const std::string& options,
                                 bool readOnly) {
  PrivateMount m;
  if (!EnterOwnMountNamespace(m.why_)) return m;
  // nosuid and nodev are always set, and MS_RDONLY only on request.
  const unsigned long flags = MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
  if (mount("tmpfs", on.c_str(), "tmpfs", flags, options.c_str()) != 0) {
    m.why_ = "mounting a tmpfs on " + on.string() + ": " + std::strerror(errno);
    return m;
  }
  m.target_ = on;
  return m;
}

PrivateMount PrivateMount::Bind(const std::filesystem::path& from,
                                const std::filesystem::path& onto) {
  PrivateMount m;
  if (!EnterOwnMountNamespace(m.why_)) return m;
  if (mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    m.why_ =
        "bind-mounting " + from.string() + " on " + onto.string() + ": " + std::strerror(errno);
    return m;
  }
  m.target_ = onto;
  return m;
}

PrivateMount::PrivateMount(PrivateMount&& other) noexcept
    : target_(std::move(other.target_)), why_(std::move(other.why_)) {
  other.target_.clear();
}

PrivateMount::~PrivateMount() {
  Release();
}

std::string PrivateMount::RemountReadOnly() {
  // MS_REMOUNT changes the flags of the existing mount in place; nosuid and nodev are passed again
  // because a remount sets the flags anew.
  if (mount(nullptr, target_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
            nullptr) != 0)
    return "remounting " + target_.string() + " read-only: " + std::strerror(errno);
  return {};
}

void PrivateMount::Release() {
  if (target_.empty()) return;
  // MNT_DETACH detaches lazily, so files still open in the mount do not keep it from going; the
  // result is not checked.
  umount2(target_.c_str(), MNT_DETACH);
  target_.clear();
}
