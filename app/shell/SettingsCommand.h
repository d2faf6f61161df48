#pragma once
// `settings [KEY [VALUE]]`: the settings file's keys shown, one shown, or one changed through the
// kernel's writer.
namespace CLI {
class App;
}
struct ShellCommand;

void AddSettingsCommand(CLI::App& shell, ShellCommand& command);
