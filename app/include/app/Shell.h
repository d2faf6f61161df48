#pragma once
// The shell interface for administrators: subcommands of the program (`spoolwatcher channel list`
// …) that read and change the channel and settings files through the kernel, run the system
// check, administer the service and show the log. Without arguments the program runs its roles
// instead.
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Where a command asks before it deletes something: `in` answers when `terminal` says a person
// types there; otherwise nobody is asked.
struct ShellInput {
  std::istream* in = nullptr;
  bool terminal = false;
};

// Runs one command line (the arguments after the program's name); returns the exit code: 0 done,
// 1 refused with a message on err, 2 the command line was wrong, 3 (`status`) nothing scans.
// desktopLockName is the lock whose holder `status` reports.
int RunShell(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
             const std::string& desktopLockName, ShellInput input = {});

// The program's command line as main() receives it: with arguments the shell on the standard
// streams and the lock DesktopLockName() names; nothing when there are none (a role is to run).
std::optional<int> RunShellOfProgram(int argc, char** argv);
