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
  // Limits on one document's conversion or decoding; a document over one fails alone. Written to
  // the file only once set to other than the default.
  int32_t MaxPages = kDefaultMaxPages;
  int32_t MaxDocumentMemory = kDefaultMaxDocumentMemory;  // MB
  int32_t MaxDocumentTime = kDefaultMaxDocumentTime;      // seconds

  static constexpr int32_t kDefaultMaxPages = 10000;
  static constexpr int32_t kDefaultMaxDocumentMemory = 1024;
  static constexpr int32_t kDefaultMaxDocumentTime = 600;

  bool operator==(const SettingsValues&) const = default;
};
