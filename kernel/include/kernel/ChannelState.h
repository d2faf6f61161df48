#pragma once
// The state of one print channel at a glance, as the setup window shows it: what waits in its
// folder, what became of its files last, and the copies of its prints that are still kept.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Clock.h"

// A file printed, or an error, and when.
struct ChannelEvent {
  platform::LocalDateTime at;
  std::u16string text;  // the printed file's name, or the error line
};

struct ChannelState {
  // Files in the input folder now; nothing when the folder cannot be listed.
  std::optional<int32_t> waitingFiles;
  // False while another process scans the channels: what it printed and what failed there is
  // not known here, and lastPrinted and lastError stay empty.
  bool eventsKnown = true;
  // The last file printed and the last error of the channel since this process started.
  std::optional<ChannelEvent> lastPrinted;
  std::optional<ChannelEvent> lastError;
  // Copies of the channel's printed files held until the spooler completes their jobs.
  int32_t heldCopies = 0;
  // Files in the application directory's "Failed" folder, which all channels share, and that
  // folder (UTF-8).
  int32_t failedFiles = 0;
  std::string failedFolder;
};
