#pragma once
// The systemd journal: lines of a service as journalctl shows them, with their priority.
#include <string_view>

namespace platform {

// Sends one message (UTF-8) to the journal, with priority err when `error`, else info; false when
// the journal did not take it.
bool SendToJournal(std::string_view message, bool error);

}  // namespace platform
