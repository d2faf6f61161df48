#include "app/Shell.h"

#include <CLI/CLI.hpp>

#include "shell/ChannelCommands.h"
#include "shell/LogCommand.h"
#include "shell/SettingsCommand.h"
#include "shell/ShellCommand.h"
#include "shell/SystemCommands.h"

int ShellCommand::Refuse(const std::string& message) const {
  err << (message.rfind("ERROR", 0) == 0 ? "" : "ERROR ") << message << "\n";
  return kShellRefused;
}

int RunShell(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
             const std::string& desktopLockName) {
  ShellCommand command{out, err, {}, desktopLockName, {}};
  CLI::App shell(
      "Spoolwatch: an unattended print server. Without a command it starts the "
      "setup window, or scans in the foreground where there is no display.",
      "spoolwatcher");
  shell.require_subcommand(1);
  shell.add_option("--app-dir", command.appDirectory,
                   "application directory (default: the installed service's folder, else the "
                   "current directory)");
  AddChannelCommands(shell, command);
  AddSettingsCommand(shell, command);
  AddSystemCommands(shell, command);
  AddLogCommand(shell, command);

  // CLI11 wants the arguments last to first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    shell.parse(reversed);
  } catch (const CLI::Success& help) {
    return shell.exit(help, out, err);
  } catch (const CLI::ParseError& wrong) {
    shell.exit(wrong, out, err);
    return kShellUsage;
  }
  return command.action ? command.action() : kShellUsage;
}
