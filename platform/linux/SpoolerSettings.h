/*
 * Each call works over an open connection to the given server and reports failure through
 * SpoolerError, reading or writing the block in the form that SettingsForm names.
 */
#pragma once
// A CUPS queue's defaults as a DEVMODE-shaped settings block, and its printable area.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SpoolerConnection.h"

namespace platform::spooler {

std::optional<std::vector<uint8_t>> ReadQueueSettings(const Server& server, http_t* http,
                                                      const std::string& printer, SettingsForm form,
                                                      SpoolerError* error);
bool WriteQueueSettings(const Server& server, http_t* http, const std::string& printer,
                        const std::vector<uint8_t>& block, SettingsForm form, SpoolerError* error);
std::optional<DeviceMetrics> ReadQueueMetrics(const Server& server, http_t* http,
                                              const std::string& printer, SpoolerError* error);

}  // namespace platform::spooler
