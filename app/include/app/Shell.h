#pragma once
// The shell interface for administrators: subcommands of the program (`spoolwatcher channel list`
// …) that read and change the channel and settings files through the kernel, run the system
// check, administer the service and show the log. Without arguments the program runs its roles
// instead.
#include <ostream>
#include <string>
#include <vector>

// Runs one command line (the arguments after the program's name); returns the exit code: 0 done,
// 1 refused with a message on err, 2 the command line was wrong. desktopLockName is the lock whose
// holder `status` reports.
int RunShell(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
             const std::string& desktopLockName);
