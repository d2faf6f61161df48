#include "platform/Accounts.h"

#include <pwd.h>

#include <vector>

namespace platform {

bool AccountExists(const std::string& name) {
  if (name.empty()) return false;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  return getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
         found != nullptr;
}

}  // namespace platform
