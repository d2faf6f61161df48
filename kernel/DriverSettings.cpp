#include "Kernel.h"

// Channels without special driver settings activate; applying settings needs the spooler layer,
// which is not built yet, so a channel with settings refuses to print rather than print wrongly.
bool C_Kernel::ActivateChannel(int32_t index) {
  CurrentChannel = ChannelTable[static_cast<std::size_t>(index)];
  if (CurrentChannel.Copies.Get() < 1) CurrentChannel.Copies.Set(1);
  if (CurrentChannel.BorderDots.Get() < 0) CurrentChannel.BorderDots.Set(0);
  if (CurrentChannel.DriverSettingsSize.Get() < 0) CurrentChannel.DriverSettingsSize.Set(0);
  if (CurrentChannel.DriverSettingsSize.Get() == 0) return true;
  Report(u"ERROR Couldn't change printer default settings! Check user privileges.");
  return false;
}

bool C_Kernel::RestoreDriverSettings() {
  return false;
}

bool C_Kernel::ConvertLegacyDriverSettings(int32_t index) {
  ChannelTable[static_cast<std::size_t>(index)].DriverSettingsSize.Set(0);
  return false;
}
