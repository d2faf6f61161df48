// The settings file edited as the channel file is: under the edit lock, on what the file holds
// now, with only the settings the writer changed.
#include "KernelState.h"
#include "config/FileEditLock.h"
#include "kernel/Kernel.h"

namespace {

// What the file holds, with each setting in which values differ from base taken from values.
SettingsValues Merged(SettingsValues now, const SettingsValues& base,
                      const SettingsValues& values) {
  const auto take = [&](auto field) {
    if (values.*field != base.*field) now.*field = values.*field;
  };
  take(&SettingsValues::DefaultFileFolder);
  take(&SettingsValues::DebugMode);
  take(&SettingsValues::StartUpCheck);
  take(&SettingsValues::MaxCPUload);
  take(&SettingsValues::UseHQengine);
  take(&SettingsValues::MaxLogSize);
  take(&SettingsValues::LogDate);
  take(&SettingsValues::LogTime);
  take(&SettingsValues::LogFilename);
  take(&SettingsValues::LogPrinter);
  take(&SettingsValues::StartMinimized);
  take(&SettingsValues::MaxPages);
  take(&SettingsValues::MaxDocumentMemory);
  take(&SettingsValues::MaxDocumentTime);
  return now;
}

}  // namespace

std::optional<SettingsValues> C_Kernel::UpdateSettingsFile(const SettingsValues& base,
                                                           const SettingsValues& values) {
  if (state_->AppDirectory.empty()) return std::nullopt;
  const auto lock = LockForEdit(*this, u"Ini-file couldn't be saved");
  if (!lock) return std::nullopt;
  const SettingsValues merged = Merged(ReadSettingsValues(), base, values);
  if (!WriteSettingsFile(merged)) return std::nullopt;
  return merged;
}
