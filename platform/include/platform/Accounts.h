#pragma once
// The machine's user accounts.
#include <string>

namespace platform {

// A user account of that name (UTF-8) is known to the system.
bool AccountExists(const std::string& name);

}  // namespace platform
