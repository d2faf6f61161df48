#pragma once
// The PPD of a CUPS queue: its options with their choices and defaults, and new defaults written
// into its text (Linux only).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "spooler/SpoolerConnection.h"

namespace platform::spooler {

struct PpdOption {
  std::string keyword;
  std::string defaultChoice;
  std::vector<std::string> choices;
};

struct QueuePpd {
  std::string text;                // the PPD file as the server holds it
  std::vector<PpdOption> options;  // sorted by keyword
  // Page sizes: PPD name -> size in points (width, length).
  std::map<std::string, std::pair<double, double>> pageSizes;
  const PpdOption* Find(const std::string& keyword) const;
};

// The queue's PPD; nothing for a queue that has none (raw queues).
Result<std::optional<QueuePpd>> ReadQueuePpd(const Server& server, http_t* http,
                                             const std::string& printer);

// The PPD text with *Default<keyword> lines set to new choices; a page size also sets the
// region, imageable area and paper dimension defaults.
std::string WithPpdDefaults(const std::string& text,
                            const std::map<std::string, std::string>& defaults);

}  // namespace platform::spooler
