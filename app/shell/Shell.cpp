/*
 * Parses the command line into exactly one subcommand and runs it. Each Add…Command registers a
 * subcommand whose callback stores an action in the shared ShellCommand. RunShell parses the
 * arguments and reports parse errors, suggesting a near command name for a misspelled word. It
 * then makes the --app-dir folder absolute and only after that runs the stored action.
 * ShellCommand's Refuse and Confirm give every command the same error prefix and the same yes/no
 * question.
 */
#include "app/Shell.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>

#include <iostream>

#include "app/Entry.h"
#include "kernel/Version.h"
#include "platform/SystemInfo.h"
#include "shell/ChannelCommands.h"
#include "shell/LogCommand.h"
#include "shell/SettingsCommand.h"
#include "shell/ShellCommand.h"
#include "shell/ShownText.h"
#include "shell/SystemCommands.h"

namespace {

// Letters to change, add or remove to turn one word into the other.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // Keeps a single row of the distance table: diagonal holds the previous row's value left of j,
  // above its value at j. For "chanel" and "channel" the result is 1, for "lgo" and "log" 2.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The first word that should name a command and names none: walks the command tree along the
// words, passing over options and the value of any option that takes one. Empty when every command
// word is known.
std::string UnknownCommand(const CLI::App& shell, const std::vector<std::string>& arguments,
                           std::string* nearest) {
  const CLI::App* level = &shell;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // After "--" every word is an argument, so no command word is checked.
    if (word == "--") return {};
    if (!word.empty() && word[0] == '-') {
      const std::string name = word.substr(0, word.find('='));
      const CLI::Option* option = level->get_option_no_throw(name);
      if (option && option->get_type_size() > 0 && word.find('=') == std::string::npos) ++i;
      continue;
    }
    const std::vector<const CLI::App*> commands = level->get_subcommands({});
    // A level without subcommands takes the word as an argument.
    if (commands.empty()) return {};
    const auto known = std::find_if(commands.begin(), commands.end(),
                                    [&](const CLI::App* c) { return c->get_name() == word; });
    if (known != commands.end()) {
      level = *known;
      continue;
    }
    // Only distances 0 to 2 suggest a name, and on a tie the first command keeps it; nearest stays
    // empty when none comes that close.
    std::size_t best = 3;  // further away is no likely misspelling
    for (const CLI::App* c : commands) {
      const std::size_t distance = EditDistance(word, c->get_name());
      if (distance < best) {
        best = distance;
        *nearest = c->get_name();
      }
    }
    return word;
  }
  return {};
}

// The application directory as given, made absolute; a refusal when it names no folder.
std::optional<std::string> UseAppDirectory(ShellCommand& command) {
  // An empty directory is left empty, for the default the --app-dir help describes.
  if (command.appDirectory.empty()) return std::nullopt;
  std::error_code error;
  const std::filesystem::path given(command.appDirectory);
  // The error_code overload turns a missing or unreadable path into false rather than an
  // exception.
  if (!std::filesystem::is_directory(given, error)) {
    return "The application directory " + Shown(command.appDirectory) +
           " (--app-dir) is not a folder";
  }
  // This runs after parsing and before any action, so every action reads the absolute form.
  command.appDirectory = std::filesystem::absolute(given).lexically_normal().string();
  return std::nullopt;
}

}  // namespace

int ShellCommand::Refuse(const std::string& message) const {
  // A message already starting with "ERROR" is not prefixed a second time.
  err << (message.rfind("ERROR", 0) == 0 ? "" : "ERROR ") << message << "\n";
  return kShellRefused;
}

bool ShellCommand::Confirm(const std::string& question) const {
  // With yes set, no terminal, or no input stream, the answer is yes without asking. End of input
  // counts as no, and only an answer beginning with y or Y counts as yes.
  if (yes || !input.terminal || !input.in) return true;
  out << question << " [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(*input.in, answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

int RunShell(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
             const std::string& desktopLockName, ShellInput input) {
  ShellCommand command{out, err, {}, desktopLockName, {}, input};
  CLI::App shell(
      "Spoolwatch: an unattended print server. Without a command it starts the "
      "setup window, or scans in the foreground where there is no display.",
      "spoolwatcher");
  // Exactly one subcommand is required; without one, parsing fails with a ParseError.
  shell.require_subcommand(1);
  shell.set_version_flag("--version", std::string("spoolwatcher ") + kProgramVersion);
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
    // Parsing runs the subcommand callbacks, which set command.action.
    shell.parse(reversed);
  } catch (const CLI::Success& help) {
    // --help and --version end parsing with CLI::Success, whose text exit prints.
    return shell.exit(help, out, err);
  } catch (const CLI::ParseError& wrong) {
    std::string nearest;
    // The unknown-word walk reads the arguments in their given order, not the reversed copy.
    const std::string unknown = UnknownCommand(shell, arguments, &nearest);
    if (!unknown.empty()) {
      err << "Unknown command \"" << Shown(unknown) << "\""
          << (nearest.empty() ? "" : "; did you mean \"" + nearest + "\"?") << "\n"
          << "Run with --help for more information.\n";
      return kShellUsage;
    }
    shell.exit(wrong, out, err);
    return kShellUsage;
  }
  if (auto refusal = UseAppDirectory(command)) return command.Refuse(*refusal);
  // A successful parse that stored no action counts as a usage error.
  return command.action ? command.action() : kShellUsage;
}

std::optional<int> RunShellOfProgram(int argc, char** argv) {
  // With no arguments at all the result is empty, leaving the no-command start to the caller.
  if (argc <= 1) return std::nullopt;
  return RunShell(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                  DesktopLockName(), {&std::cin, platform::StandardInputIsTerminal()});
}
