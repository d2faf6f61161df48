/*
 * Tells whether a named local account exists and whether it may write into and search a folder.
 * FindAccount reads the account's uid, primary gid and full supplementary group list. When the
 * caller is that account, AccountMayWriteFolder asks access() directly. When running as root, a
 * forked child takes on the account's groups, gid and uid, calls access(), and reports the answer
 * through its exit status.
 */
#include "platform/Accounts.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace platform {

namespace {

struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

std::optional<Account> FindAccount(const std::string& name) {
  if (name.empty()) return std::nullopt;
  passwd entry{};
  passwd* found = nullptr;
  // The entry's strings must fit in these 16384 bytes; any getpwnam_r failure reads as "no such
  // account".
  std::vector<char> buffer(16384);
  if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return std::nullopt;
  Account account{found->pw_uid, found->pw_gid, {}};
  int count = 64;
  for (;;) {
    account.groups.resize(static_cast<std::size_t>(count));
    const int wanted = count;
    // When the array is too small, getgrouplist returns -1 and sets count to the number needed.
    // The retry uses that size, or doubles when count did not grow, for example 64 to 128.
    if (getgrouplist(name.c_str(), account.gid, account.groups.data(), &count) >= 0) break;
    if (count <= wanted) count = wanted * 2;
  }
  account.groups.resize(static_cast<std::size_t>(count));
  return account;
}

}  // namespace

bool AccountExists(const std::string& name) {
  return FindAccount(name).has_value();
}

Result<bool> AccountMayWriteFolder(const std::string& name, const std::string& folder) {
  const std::optional<Account> account = FindAccount(name);
  if (!account) return Error{ErrorCode::Other, 0, "the account " + name + " does not exist"};
  // A process that is not root cannot change identity, so it answers only for its own account.
  if (geteuid() != 0) {
    if (account->uid != geteuid()) {
      return Error{ErrorCode::Other, EPERM, "only root can ask for another account"};
    }
    return access(folder.c_str(), W_OK | X_OK) == 0;
  }
  // A child takes the account's identity and asks the kernel; only system calls run after fork.
  const pid_t child = fork();
  if (child < 0) return Error{ErrorCode::Other, errno, std::strerror(errno)};
  if (child == 0) {
    // setgroups and setgid need root, so they run before setuid gives it up.
    const bool became = setgroups(account->groups.size(), account->groups.data()) == 0 &&
                        setgid(account->gid) == 0 && setuid(account->uid) == 0;
    // Exit 0 means writable, 1 means not writable, and 2 means the identity could not be taken.
    _exit(!became ? 2 : access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Error{ErrorCode::Other, errno, std::strerror(errno)};
  }
  // A signal death or exit 2 becomes an error rather than a false answer.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    return Error{ErrorCode::Other, 0, "the account " + name + " cannot be taken on"};
  }
  return WEXITSTATUS(status) == 0;
}

}  // namespace platform
