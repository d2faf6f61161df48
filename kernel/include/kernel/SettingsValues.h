#pragma once
// The values the setup window writes into the settings file, one per key (AppDirectory comes from
// the kernel itself). Defaults are those a missing key reads as.
#include <cstdint>
#include <string>

struct SettingsValues {
  std::u16string DefaultFileFolder;
  bool DebugMode = false;
  bool StartUpCheck = false;
  int32_t MaxCPUload = 100;
  bool UseHQengine = false;
  int32_t MaxLogSize = 1000;
  bool LogDate = true;
  bool LogTime = false;
  bool LogFilename = false;
  bool LogPrinter = false;
  bool StartMinimized = false;

  bool operator==(const SettingsValues&) const = default;
};
