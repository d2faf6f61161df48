/*
 * Shows the settings, shows one key or changes one, reading and saving through a ShellSession.
 * Keys builds a table of pointers into one SettingsValues copy, so showing and assigning both go
 * through that copy. The values as first read stay untouched and are handed to SaveSettings beside
 * the changed ones.
 */
#include "shell/SettingsCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>

#include "kernel/FolderPath.h"
#include "platform/Text.h"
#include "shell/InputFolderCheck.h"
#include "shell/ShellCommand.h"
#include "shell/ShellSession.h"
#include "shell/ShownText.h"

namespace {

// One key of the settings file as the shell reads and writes it. Integers carry the range the
// window's spin box offers; a boolean is an integer 0 to 1.
struct SettingKey {
  const char* name;
  // In each table entry exactly one of flag, number and text is set; low and high bound only the
  // integer and boolean forms.
  bool* flag;
  int32_t* number;
  int32_t low;
  int32_t high;
  std::u16string* text;
};

// The pointers refer into v, so the table is usable only while v lives.
std::vector<SettingKey> Keys(SettingsValues& v) {
  return {
      {"DefaultFileFolder", nullptr, nullptr, 0, 0, &v.DefaultFileFolder},
      {"DebugMode", &v.DebugMode, nullptr, 0, 1, nullptr},
      {"StartUpCheck", &v.StartUpCheck, nullptr, 0, 1, nullptr},
      {"MaxCPUload", nullptr, &v.MaxCPUload, 10, 100, nullptr},
      {"UseHQengine", &v.UseHQengine, nullptr, 0, 1, nullptr},
      {"MaxLogSize", nullptr, &v.MaxLogSize, 100, 10000, nullptr},
      {"LogDate", &v.LogDate, nullptr, 0, 1, nullptr},
      {"LogTime", &v.LogTime, nullptr, 0, 1, nullptr},
      {"LogFilename", &v.LogFilename, nullptr, 0, 1, nullptr},
      {"LogPrinter", &v.LogPrinter, nullptr, 0, 1, nullptr},
      {"StartMinimized", &v.StartMinimized, nullptr, 0, 1, nullptr},
      {"MaxPages", nullptr, &v.MaxPages, 1, 1000000, nullptr},
      {"MaxDocumentMemory", nullptr, &v.MaxDocumentMemory, 64, 1048576, nullptr},
      {"MaxDocumentTime", nullptr, &v.MaxDocumentTime, 1, 86400, nullptr},
  };
}

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string ValueOf(const SettingKey& key) {
  if (key.text) return Shown(*key.text);
  // A boolean shows as 1 or 0, the same form Assign accepts.
  if (key.flag) return *key.flag ? "1" : "0";
  return std::to_string(*key.number);
}

// The whole text as a decimal integer, or nothing.
std::optional<int32_t> WholeNumber(const std::string& text) {
  try {
    std::size_t used = 0;
    // stol throws for text without digits or beyond the range of long, and the used count rejects
    // trailing text, so "80%" fails while "80" passes.
    const long value = std::stol(text, &used, 10);
    if (used != text.size() || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Puts the value into the key; a refusal text when the value does not fit.
std::optional<std::string> Assign(const SettingKey& key, const std::string& value) {
  if (key.text) {
    if (auto refusal = ControlCharacterIn(value, key.name)) return refusal;
    // An empty value stays empty and clears the folder; any other value is stored in absolute
    // form, which the line printed after saving then shows.
    const std::string folder = value.empty() ? value : AbsoluteFolder(value);
    if (!folder.empty() && IsRefusedScanFolder(platform::Utf8ToUtf16(folder) + u'/'))
      return "Print file pickup from a root folder is not allowed! (" + Shown(value) + ")";
    *key.text = platform::Utf8ToUtf16(folder);
    return std::nullopt;
  }
  const std::optional<int32_t> number = WholeNumber(value);
  // For MaxCPUload, "5" fails with: MaxCPUload takes a whole number from 10 to 100, not "5".
  if (!number || *number < key.low || *number > key.high) {
    return std::string(key.name) + " takes a whole number from " + std::to_string(key.low) +
           " to " + std::to_string(key.high) + ", not \"" + Shown(value) + "\"";
  }
  // Booleans are range-checked as 0 or 1 like integers, then stored as their truth value.
  if (key.flag) *key.flag = *number != 0;
  if (key.number) *key.number = *number;
  return std::nullopt;
}

int Run(const ShellCommand& command, const std::vector<std::string>& words) {
  if (words.size() > 2) return command.Refuse("settings takes at most a key and a value");
  ShellSession session(command.appDirectory);
  // read stays as loaded so SaveSettings receives both the old and the changed values.
  const SettingsValues read = session.Kernel().ReadSettingsValues();
  SettingsValues values = read;
  const std::vector<SettingKey> keys = Keys(values);
  if (words.empty()) {
    for (const SettingKey& key : keys) command.out << key.name << "=" << ValueOf(key) << "\n";
    return kShellDone;
  }
  // Keys compare without regard to letter case, as in the file.
  const auto key = std::find_if(keys.begin(), keys.end(), [&](const SettingKey& k) {
    return Lower(k.name) == Lower(words[0]);
  });
  if (key == keys.end()) {
    std::string known;
    // The refusal lists every key name, separated by commas.
    for (const SettingKey& k : keys) known += std::string(known.empty() ? "" : ", ") + k.name;
    return command.Refuse("Unknown setting " + Shown(words[0]) + "; the settings are " + known);
  }
  if (words.size() == 1) {
    command.out << ValueOf(*key) << "\n";
    return kShellDone;
  }
  if (auto refusal = Assign(*key, words[1])) return command.Refuse(*refusal);
  // Nothing is saved when Assign refuses.
  if (auto problem = session.SaveSettings(read, values)) return command.Refuse(*problem);
  command.out << key->name << "=" << ValueOf(*key) << "\n";
  return kShellDone;
}

}  // namespace

// The words vector is shared with the stored action, so the parsed words outlive this function.
void AddSettingsCommand(CLI::App& shell, ShellCommand& command) {
  auto words = std::make_shared<std::vector<std::string>>();
  CLI::App* settings = shell.add_subcommand(
      "settings", "show the settings, one setting, or change one (settings MaxCPUload 80)");
  settings->add_option("setting", *words, "a key of Spoolwatcher.ini and its new value")
      ->expected(0, 2);
  settings->callback(
      [&command, words] { command.action = [&command, words] { return Run(command, *words); }; });
}
