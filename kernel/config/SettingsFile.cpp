// The settings file "Spoolwatcher.ini" and ReadSettings / SaveSettingsFiles, which handle it and
// then the channel file.
#include <algorithm>

#include "config/ChannelFile.h"
#include "config/IniFile.h"
#include "kernel/Kernel.h"
#include "kernel/Log.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

constexpr char kIniFileName[] = "Spoolwatcher.ini";
constexpr int32_t kMinLogLines = 100;

void ApplyLogLimit(C_Kernel& k, const IniFile& ini) {
  int32_t maxLogSize = ini.ReadInteger("Operation", "MaxLogSize", 1000);
  if (k.Log) k.Log->MaxLines = std::max(maxLogSize, kMinLogLines);
}

// Reads the keys into the kernel and the log, in the order the settings are documented to load.
void ApplySettings(C_Kernel& k, const IniFile& ini) {
  k.StartUpCheck = ini.ReadBool("System", "StartUpCheck", false);
  k.DefaultFileFolder =
      platform::CodePageToUtf16(ini.ReadString("System", "DefaultFileFolder", ""));
  k.MaxCPUload = ini.ReadInteger("System", "MaxCPUload", 100);
  ApplyLogLimit(k, ini);
  k.LogDate = ini.ReadBool("Operation", "LogDate", true);
  k.LogTime = ini.ReadBool("Operation", "LogTime", false);
  k.LogFilename = ini.ReadBool("Operation", "LogFilename", false);
  k.LogPrinter = ini.ReadBool("Operation", "LogPrinter", false);
  k.StartMinimized = ini.ReadBool("Application", "StartMinimized", false);
  k.UseHQengine = ini.ReadBool("PDF", "UseHQengine", false);
}

// The settings-file part of ReadSettings: 1 when the file was read, else 0.
int32_t ReadSettingsFile(C_Kernel& k, bool onlyIfChanged) {
  std::string path = k.AppDirectory + kIniFileName;
  std::string systemPath = platform::CodePageToUtf8(path);
  if (!platform::FileExists(systemPath)) {
    k.Report(u"ERROR Ini-file not found: " + platform::CodePageToUtf16(path));
    return 0;
  }
  int32_t age = platform::FileAge(systemPath);
  if (onlyIfChanged && age == k.IniFileAge) return 0;
  platform::Result<std::string> text = platform::ReadWholeFile(systemPath);
  if (!text) {
    // Kept as unread, so the next check tries again.
    k.Report(u"ERROR Ini-file can't be read: " + platform::CodePageToUtf16(path));
    return 0;
  }
  if (k.IniFileAge != 0) k.Report(u"Read updated ini-file data");
  k.IniFileAge = age;
  ApplySettings(k, IniFile(*text));
  return 1;
}

}  // namespace

int32_t C_Kernel::ReadSettings(bool onlyIfChanged) {
  int32_t result = 0;
  if (AppDirectory.empty()) {
    Report(u"ERROR Application directory is not yet defined");
    if (!AppDirectoryError.empty()) Report(AppDirectoryError);
  } else {
    result = ReadSettingsFile(*this, onlyIfChanged);
    if (channelfile::Read(*this, onlyIfChanged)) result = 2;
  }
  if (!onlyIfChanged) RunSystemCheck();
  return result;
}

void C_Kernel::ReadLogLimit() {
  if (AppDirectory.empty() || !Log) return;
  platform::Result<std::string> text =
      platform::ReadWholeFile(platform::CodePageToUtf8(AppDirectory + kIniFileName));
  if (text) ApplyLogLimit(*this, IniFile(*text));
}

SettingsValues C_Kernel::ReadSettingsValues() const {
  const std::string systemPath = platform::CodePageToUtf8(AppDirectory + kIniFileName);
  const IniFile ini(platform::ReadWholeFile(systemPath).value_or(std::string()));
  SettingsValues v;
  v.DefaultFileFolder =
      platform::CodePageToUtf16(ini.ReadString("System", "DefaultFileFolder", ""));
  v.DebugMode = ini.ReadBool("System", "DebugMode", v.DebugMode);
  v.StartUpCheck = ini.ReadBool("System", "StartUpCheck", v.StartUpCheck);
  v.MaxCPUload = ini.ReadInteger("System", "MaxCPUload", v.MaxCPUload);
  v.UseHQengine = ini.ReadBool("PDF", "UseHQengine", v.UseHQengine);
  v.MaxLogSize = ini.ReadInteger("Operation", "MaxLogSize", v.MaxLogSize);
  v.LogDate = ini.ReadBool("Operation", "LogDate", v.LogDate);
  v.LogTime = ini.ReadBool("Operation", "LogTime", v.LogTime);
  v.LogFilename = ini.ReadBool("Operation", "LogFilename", v.LogFilename);
  v.LogPrinter = ini.ReadBool("Operation", "LogPrinter", v.LogPrinter);
  v.StartMinimized = ini.ReadBool("Application", "StartMinimized", v.StartMinimized);
  return v;
}

bool C_Kernel::WriteSettingsFile(const SettingsValues& v) {
  std::string path = AppDirectory + kIniFileName;
  std::string systemPath = platform::CodePageToUtf8(path);
  // Keep whatever else the file holds: start from its current text. A file that is there but
  // cannot be read is left alone, or the user's own sections would be lost.
  platform::Result<std::string> current = platform::ReadWholeFile(systemPath);
  if (!current && platform::FileExists(systemPath)) {
    Report(u"ERROR Ini-file couldn't be saved: " + platform::CodePageToUtf16(path) +
           u" can't be read, and saving it would lose what else it holds");
    return false;
  }
  IniFile ini(current.value_or(std::string()));
  ini.WriteString("System", "AppDirectory", AppDirectory);
  ini.WriteString("System", "DefaultFileFolder", platform::Utf16ToCodePage(v.DefaultFileFolder));
  ini.WriteBool("System", "DebugMode", v.DebugMode);
  ini.WriteBool("System", "StartUpCheck", v.StartUpCheck);
  ini.WriteInteger("System", "MaxCPUload", v.MaxCPUload);
  ini.WriteBool("PDF", "UseHQengine", v.UseHQengine);
  ini.WriteInteger("Operation", "MaxLogSize", v.MaxLogSize);
  ini.WriteBool("Operation", "LogDate", v.LogDate);
  ini.WriteBool("Operation", "LogTime", v.LogTime);
  ini.WriteBool("Operation", "LogFilename", v.LogFilename);
  ini.WriteBool("Operation", "LogPrinter", v.LogPrinter);
  ini.WriteBool("Application", "StartMinimized", v.StartMinimized);
  std::string text = ini.Text();
  if (const platform::Result<void> saved =
          platform::WriteFileReplacing(systemPath, text.data(), text.size());
      !saved) {
    Report(u"ERROR Ini-file couldn't be saved: " + platform::Utf8ToUtf16(saved.error().text));
    return false;
  }
  return true;
}

int32_t C_Kernel::SaveSettingsFiles(const SettingsValues& values, bool appendChannel) {
  if (AppDirectory.empty()) return 0;
  WriteSettingsFile(values);
  DebugMode = values.DebugMode;
  WriteChannelFile(appendChannel);
  return 1;
}
