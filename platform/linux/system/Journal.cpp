/*
 * Sends one message to the systemd journal under a fixed identifier, mapping Error, Notice and
 * anything else to err, notice and info, and returns true only when sd_journal_send returns 0.
 */
#include "platform/Journal.h"

#include <syslog.h>
#include <systemd/sd-journal.h>

#include <string>

namespace platform {

bool SendToJournal(std::string_view message, JournalPriority priority) {
  const std::string text(message);
  const int level = priority == JournalPriority::Error    ? LOG_ERR
                    : priority == JournalPriority::Notice ? LOG_NOTICE
                                                          : LOG_INFO;
  return sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%i", level,
                         "SYSLOG_IDENTIFIER=spoolwatcher", nullptr) == 0;
}

}  // namespace platform
