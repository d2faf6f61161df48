#pragma once
// A CUPS queue's defaults as a DEVMODE-shaped settings block, and its printable area.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "spooler/SpoolerConnection.h"

namespace platform::spooler {

Result<std::vector<uint8_t>> ReadQueueSettings(const Server& server, http_t* http,
                                               const std::string& printer, SettingsForm form);
Result<void> WriteQueueSettings(const Server& server, http_t* http, const std::string& printer,
                                const std::vector<uint8_t>& block, SettingsForm form);
// The public part's paper fields (size code, width, length, form name) for an IPP media keyword,
// as a queue's media-default is read.
void SetPaperFields(DevModeFields& fields, const std::string& mediaKeyword);
// Sets the value of the private-part entry `keyword` of a wide block; false when the block has no
// such entry or the value is too long for it.
bool SetPrivateValue(std::vector<uint8_t>& block, const std::string& keyword,
                     const std::string& value);
Result<DeviceMetrics> ReadQueueMetrics(const Server& server, http_t* http,
                                       const std::string& printer);

}  // namespace platform::spooler
