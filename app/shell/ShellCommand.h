#pragma once
// What every subcommand of the shell interface shares: where it writes, the options given before
// the subcommand, and the action the chosen subcommand leaves to run once parsing succeeded.
#include <functional>
#include <ostream>
#include <string>

#include "app/Shell.h"

// Exit codes: done; refused (bad input, failed operation); the command line itself was wrong;
// (status) nothing scans, as `systemctl status` says of a unit that does not run.
inline constexpr int kShellDone = 0;
inline constexpr int kShellRefused = 1;
inline constexpr int kShellUsage = 2;
inline constexpr int kShellNotRunning = 3;

struct ShellCommand {
  std::ostream& out;
  std::ostream& err;
  // --app-dir (UTF-8, absolute once parsed); empty: the program's own rule.
  std::string appDirectory;
  // The desktop lock whose holder `status` reports.
  std::string desktopLockName;
  std::function<int()> action;
  ShellInput input;
  // --yes: delete without asking.
  bool yes = false;

  // "ERROR " and the message on the error stream; returns kShellRefused.
  int Refuse(const std::string& message) const;
  // Asks on the terminal and is true for an answer beginning with y; true at once with --yes or
  // where nobody types (a script, a pipe).
  bool Confirm(const std::string& question) const;
};
