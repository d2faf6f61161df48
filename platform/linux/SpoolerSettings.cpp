/*
 * Both calls fail at once without using the server or the connection: each fills error as Failed,
 * with a text naming the printer and whether reading or writing was asked, then returns an empty
 * optional or false.
 */
#include "SpoolerSettings.h"

namespace platform::spooler {

std::optional<std::vector<uint8_t>> ReadQueueSettings(const Server&, http_t*,
                                                      const std::string& printer, SettingsForm,
                                                      SpoolerError* error) {
  SetError(error, SpoolerErrorKind::Failed,
           "the settings of printer \"" + printer + "\" cannot be read by this build");
  return std::nullopt;
}

bool WriteQueueSettings(const Server&, http_t*, const std::string& printer,
                        const std::vector<uint8_t>&, SettingsForm, SpoolerError* error) {
  SetError(error, SpoolerErrorKind::Failed,
           "the settings of printer \"" + printer + "\" cannot be written by this build");
  return false;
}

}  // namespace platform::spooler
