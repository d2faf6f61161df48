#pragma once
// The systemd journal: lines of a service as journalctl shows them, with their priority.
#include <string_view>

namespace platform {

enum class JournalPriority { Error, Notice, Info };

// Sends one message (UTF-8) to the journal with that priority (err, notice, info); false when the
// journal did not take it.
bool SendToJournal(std::string_view message, JournalPriority priority);

}  // namespace platform
