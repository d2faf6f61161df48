// The settings file "Spoolwatcher.ini" and ReadSettings / SaveSettingsFiles, which handle it and
// then the channel file.
#include <algorithm>

#include "KernelState.h"
#include "config/ChannelFile.h"
#include "config/IniFile.h"
#include "kernel/Kernel.h"
#include "kernel/Log.h"
#include "platform/Files.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace {

// Every read and write below resolves this name against AppFolder, building the path afresh each
// time.
constexpr char kIniFileName[] = "Spoolwatcher.ini";
constexpr int32_t kMinLogLines = 100;

void ApplyLogLimit(C_Kernel& k, int32_t maxLogSize) {
  // The floor keeps the log from being cut too short: MaxLogSize 20 gives 100 lines, and 500 gives
  // 500. Without an attached log nothing changes.
  if (k.Log()) k.Log()->MaxLines = std::max(maxLogSize, kMinLogLines);
}

// The keys' values, each key's default where the file or the key is missing.
SettingsValues ValuesOf(const IniFile& ini) {
  // Starts from SettingsValues' own defaults, which each read passes back as its fallback.
  // DefaultFileFolder alone falls back to empty and is converted from the code page to UTF-16.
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
  v.MaxPages = ini.ReadInteger("Limits", "MaxPages", v.MaxPages);
  v.MaxDocumentMemory = ini.ReadInteger("Limits", "MaxDocumentMemory", v.MaxDocumentMemory);
  v.MaxDocumentTime = ini.ReadInteger("Limits", "MaxDocumentTime", v.MaxDocumentTime);
  return v;
}

// The limits came later than the other keys: a file whose user never set one stays as it was.
// Once in the file, a key is kept up to date, the default included.
void WriteLimit(IniFile& ini, const char* key, int32_t value, int32_t defaultValue) {
  // With a default of 50, say: a value of 50 writes nothing when the file lacks the key, and is
  // written when the key reads "80". A value of 60 is always written.
  if (value != defaultValue || ini.ReadString("Limits", key, "") != "")
    ini.WriteInteger("Limits", key, value);
}

// The settings-file part of ReadSettings: 1 when the file was read, else 0.
int32_t ReadSettingsFile(C_Kernel& k, bool onlyIfChanged) {
  const platform::Path path = StateOf(k).AppFolder() / kIniFileName;
  const std::string& systemPath = path.Native();
  // A missing file reports and returns 0 before the age is looked at, so IniFileAge keeps its last
  // value.
  if (!platform::FileExists(systemPath)) {
    k.Report(u"ERROR Ini-file not found: " + path.Utf16());
    return 0;
  }
  int32_t age = platform::FileAge(systemPath);
  // A periodic caller skips the read when the age equals the one recorded at the last successful
  // read.
  if (onlyIfChanged && age == StateOf(k).IniFileAge) return 0;
  platform::Result<std::string> text = platform::ReadWholeFile(systemPath);
  if (!text) {
    // Kept as unread, so the next check tries again.
    k.Report(u"ERROR Ini-file can't be read: " + path.Utf16());
    return 0;
  }
  // A nonzero IniFileAge means a read already succeeded, so the first read is silent.
  if (StateOf(k).IniFileAge != 0) k.Report(u"Read updated ini-file data");
  StateOf(k).IniFileAge = age;
  // SettingsFileChanged compares against IniFileState. Both it and the age are set only once the
  // text has been read.
  StateOf(k).IniFileState = platform::FileStateText(systemPath);
  // DebugMode is the window's alone: a read of the file leaves it as it is.
  SettingsValues values = ValuesOf(IniFile(*text));
  values.DebugMode = k.DebugMode();
  k.ApplySettings(values);
  return 1;
}

}  // namespace

bool C_Kernel::SettingsFileChanged() const {
  // Compares the file's state text now with the one stored at this kernel's last read or write.
  return platform::FileStateText((state_->AppFolder() / kIniFileName).Native()) !=
         state_->IniFileState;
}

bool C_Kernel::FollowSettingsFile() {
  if (state_->AppDirectory.empty() || !SettingsFileChanged()) return false;
  // The state check has already decided, so the age check is skipped.
  return ReadSettingsFile(*this, false) == 1;
}

int32_t C_Kernel::ReadSettings(bool onlyIfChanged) {
  int32_t result = 0;
  if (state_->AppDirectory.empty()) {
    Report(u"ERROR Application directory is not yet defined");
    // The result stays 0. The reason the directory could not be set follows, when it is known.
    if (!state_->AppDirectoryError.empty()) Report(state_->AppDirectoryError);
  } else {
    result = ReadSettingsFile(*this, onlyIfChanged);
    // The channel file is read even when the settings file was not, and a conversion overrides the
    // result with 2.
    if (channelfile::Read(*this, onlyIfChanged)) result = 2;
  }
  // A full read runs the system check whatever happened above, the empty-directory case included.
  if (!onlyIfChanged) RunSystemCheck();
  return result;
}

void C_Kernel::ReadLogLimit() {
  if (state_->AppDirectory.empty() || !state_->Log) return;
  platform::Result<std::string> text =
      platform::ReadWholeFile((state_->AppFolder() / kIniFileName).Native());
  // Only the log limit is taken. A missing or unreadable file leaves it unchanged and reports
  // nothing.
  if (text) ApplyLogLimit(*this, ValuesOf(IniFile(*text)).MaxLogSize);
}

SettingsValues C_Kernel::ReadSettingsValues() const {
  const std::string systemPath = (state_->AppFolder() / kIniFileName).Native();
  // A missing or unreadable file parses as empty text, so every key takes its default.
  return ValuesOf(IniFile(platform::ReadWholeFile(systemPath).value_or(std::string())));
}

SettingsValues C_Kernel::Settings() const {
  const KernelState& s = *state_;
  SettingsValues v;
  v.DefaultFileFolder = s.DefaultFileFolder;
  v.DebugMode = s.DebugMode;
  v.StartUpCheck = s.StartUpCheck;
  v.MaxCPUload = s.MaxCPUload;
  v.UseHQengine = s.UseHQengine;
  // Without a log, MaxLogSize keeps the SettingsValues default.
  if (s.Log) v.MaxLogSize = s.Log->MaxLines;
  v.LogDate = s.LogDate;
  v.LogTime = s.LogTime;
  v.LogFilename = s.LogFilename;
  v.LogPrinter = s.LogPrinter;
  v.StartMinimized = s.StartMinimized;
  v.MaxPages = s.MaxPages;
  v.MaxDocumentMemory = s.MaxDocumentMemory;
  v.MaxDocumentTime = s.MaxDocumentTime;
  return v;
}

void C_Kernel::ApplySettings(const SettingsValues& v) {
  KernelState& s = *state_;
  s.StartUpCheck = v.StartUpCheck;
  s.DefaultFileFolder = v.DefaultFileFolder;
  s.MaxCPUload = v.MaxCPUload;
  // The log gets at least 100 lines, while the other fields are stored as given.
  ApplyLogLimit(*this, v.MaxLogSize);
  s.LogDate = v.LogDate;
  s.LogTime = v.LogTime;
  s.LogFilename = v.LogFilename;
  s.LogPrinter = v.LogPrinter;
  s.StartMinimized = v.StartMinimized;
  s.UseHQengine = v.UseHQengine;
  s.DebugMode = v.DebugMode;
  // A limit below 1 would refuse every document: such a value reads as the default.
  const auto positive = [](int32_t value, int32_t fallback) {
    return value >= 1 ? value : fallback;
  };
  // MaxPages 0 or -3 becomes kDefaultMaxPages, and 1 stays 1.
  s.MaxPages = positive(v.MaxPages, SettingsValues::kDefaultMaxPages);
  s.MaxDocumentMemory = positive(v.MaxDocumentMemory, SettingsValues::kDefaultMaxDocumentMemory);
  s.MaxDocumentTime = positive(v.MaxDocumentTime, SettingsValues::kDefaultMaxDocumentTime);
}

bool C_Kernel::WriteSettingsFile(const SettingsValues& v) {
  const platform::Path path = state_->AppFolder() / kIniFileName;
  const std::string& systemPath = path.Native();
  // Keep whatever else the file holds: start from its current text. A file that is there but
  // cannot be read is left alone, or the user's own sections would be lost.
  platform::Result<std::string> current = platform::ReadWholeFile(systemPath);
  // A missing file also fails the read, but then the write starts from empty text.
  if (!current && platform::FileExists(systemPath)) {
    Report(u"ERROR Ini-file couldn't be saved: " + path.Utf16() +
           u" can't be read, and saving it would lose what else it holds");
    return false;
  }
  IniFile ini(current.value_or(std::string()));
  // AppDirectory comes from the kernel's state, not from the values.
  ini.WriteString("System", "AppDirectory", state_->AppDirectory);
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
  WriteLimit(ini, "MaxPages", v.MaxPages, SettingsValues::kDefaultMaxPages);
  WriteLimit(ini, "MaxDocumentMemory", v.MaxDocumentMemory,
             SettingsValues::kDefaultMaxDocumentMemory);
  WriteLimit(ini, "MaxDocumentTime", v.MaxDocumentTime, SettingsValues::kDefaultMaxDocumentTime);
  std::string text = ini.Text();
  if (const platform::Result<void> saved =
          platform::WriteFileReplacing(systemPath, text.data(), text.size());
      !saved) {
    Report(u"ERROR Ini-file couldn't be saved: " + platform::Utf8ToUtf16(saved.error().text));
    return false;
  }
  // Recording the new state keeps this kernel's own write from looking like an outside change to
  // SettingsFileChanged.
  state_->IniFileState = platform::FileStateText(systemPath);
  return true;
}

int32_t C_Kernel::SaveSettingsFiles(const SettingsValues& values, bool appendChannel) {
  // Without a directory, neither file is written and 0 is returned.
  if (state_->AppDirectory.empty()) return 0;
  WriteSettingsFile(values);
  // DebugMode is set here because a read of the file never changes it. The channel file is written
  // whatever WriteSettingsFile returned, and the result stays 1.
  state_->DebugMode = values.DebugMode;
  WriteChannelFile(appendChannel);
  return 1;
}
