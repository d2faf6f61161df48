/*
 * Prints the tail of the log and, with -f, polls it every 500 milliseconds for new lines. The
 * subcommand callback only stores an action in the ShellCommand, so the log is read once the whole
 * command line has been parsed and checked.
 */
#include "shell/LogCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>

#include "platform/SystemInfo.h"
#include "shell/LogText.h"
#include "shell/ShellCommand.h"
#include "shell/ShellSession.h"
#include "shell/ShownText.h"

namespace {

struct LogOptions {
  int count = 20;
  bool follow = false;
};

// The lines of `now` that came after what `before` showed. The log cuts its oldest third at its
// limit and rewrites itself, so the new lines are found after the last line shown before.
std::vector<std::string> NewLines(const std::vector<std::string>& before,
                                  const std::vector<std::string>& now) {
  // With a, b, c shown before, a, b, c, d yields d by the first test. After the log cut its oldest
  // lines, c, d, e fails that test and the search from the end finds c, yielding d and e. When the
  // last shown line is gone entirely, every line counts as new.
  if (before.empty()) return now;
  if (now.size() >= before.size() && now[before.size() - 1] == before.back())
    return {now.begin() + static_cast<std::ptrdiff_t>(before.size()), now.end()};
  const auto last = std::find(now.rbegin(), now.rend(), before.back());
  if (last == now.rend()) return now;
  return {last.base(), now.end()};
}

int Run(const ShellCommand& command, const LogOptions& options) {
  if (options.count < 0) return command.Refuse("-n takes a line count of 0 or more");
  ShellSession session(command.appDirectory);
  const std::string directory = session.Kernel().AppDirectory();
  std::vector<std::string> shown = LogFileLines(directory);
  // -n 0 prints nothing before following; a count above the line count prints every line.
  const std::size_t skip =
      shown.size() > static_cast<std::size_t>(options.count) ? shown.size() - options.count : 0;
  for (std::size_t i = skip; i < shown.size(); ++i) command.out << Shown(shown[i]) << "\n";
  command.out.flush();
  while (options.follow) {
    platform::SleepMilliseconds(500);
    std::vector<std::string> now = LogFileLines(directory);
    for (const std::string& line : NewLines(shown, now)) command.out << Shown(line) << "\n";
    command.out.flush();
    // The whole read is kept, so the next poll compares against it, not against only the printed
    // lines.
    shown = std::move(now);
  }
  return kShellDone;
}

}  // namespace

void AddLogCommand(CLI::App& shell, ShellCommand& command) {
  // Shared ownership keeps the parsed options alive inside the stored action after this function
  // returns.
  auto options = std::make_shared<LogOptions>();
  CLI::App* log = shell.add_subcommand("log", "the log as text");
  log->add_option("-n,--lines", options->count, "how many of the last lines (default 20)");
  log->add_flag("-f,--follow", options->follow, "go on printing new lines until interrupted");
  log->callback([&command, options] {
    command.action = [&command, options] { return Run(command, *options); };
  });
}
