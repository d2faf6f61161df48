#pragma once
// What every subcommand of the shell interface shares: where it writes, the options given before
// the subcommand, and the action the chosen subcommand leaves to run once parsing succeeded.
#include <functional>
#include <ostream>
#include <string>

// Exit codes: done; refused (bad input, failed operation); the command line itself was wrong.
inline constexpr int kShellDone = 0;
inline constexpr int kShellRefused = 1;
inline constexpr int kShellUsage = 2;

struct ShellCommand {
  std::ostream& out;
  std::ostream& err;
  // --app-dir (UTF-8); empty: the program's own rule.
  std::string appDirectory;
  // The desktop lock whose holder `status` reports.
  std::string desktopLockName;
  std::function<int()> action;

  // "ERROR " and the message on the error stream; returns kShellRefused.
  int Refuse(const std::string& message) const;
};
