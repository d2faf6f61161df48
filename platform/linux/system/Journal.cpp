#include "platform/Journal.h"

#include <syslog.h>
#include <systemd/sd-journal.h>

#include <string>

namespace platform {

bool SendToJournal(std::string_view message, bool error) {
  const std::string text(message);
  return sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%i", error ? LOG_ERR : LOG_INFO,
                         "SYSLOG_IDENTIFIER=spoolwatcher", nullptr) == 0;
}

}  // namespace platform
