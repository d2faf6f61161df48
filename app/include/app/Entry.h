#pragma once
// The program entry: creates the service wrapper, the kernel and the log in this order, writes the
// start-up lines, runs the role the service state calls for and releases everything in order.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/Kernel.h"
#include "kernel/Log.h"
#include "platform/Journal.h"
#include "platform/Lock.h"
#include "platform/Result.h"
#include "service/NTService.h"

enum class Role {
  Desktop,              // no service installed
  Service,              // started by the service manager; the service has run and ended
  DesktopServiceSetup,  // beside an installed service
};

// The name of the lock that admits one desktop instance per user. The environment variable
// SPOOLWATCH_DESKTOP_LOCK replaces it, so that tests never meet an instance running on the machine.
std::string DesktopLockName();

struct EntryOptions {
  // Name of the lock that admits one desktop instance of a user.
  std::string lockName = DesktopLockName();
  // Whether the setup window can open. Without a display the desktop role of a machine without
  // the service scans in the foreground instead.
  bool display = true;
  // Runs the setup window until the application ends; returns the process's exit code.
  std::function<int(C_Kernel&, C_KNTService&, platform::Lock& desktopLock)> runWindow;
  // Runs the scanning loop of the service role until the service is told to stop.
  std::function<void(C_Kernel&)> runScanning;
};

// The log "Spoolwatcher.log" of the application directory, installed in the kernel and given the
// settings file's line limit before any line is written to it.
std::unique_ptr<C_KLog> OpenProgramLog(C_Kernel& kernel);

// " ", 70 "=", "Spoolwatch", 70 "=", " ", then LastErrorText, or else why the kernel has no
// application directory (AppDirectoryError), or else AppDirectory.
void SendStartupLines(C_Kernel& kernel, const C_KNTService& service);

// The priorities of the service's log lines in the journal: blank and "=" ruler lines are not
// sent; "ERROR" lines are err; the start-up lines up to the start of scanning are notices; every
// later line is info.
class JournalLines {
 public:
  std::optional<platform::JournalPriority> PriorityOf(std::u16string_view text);

 private:
  bool startingUp_ = true;
};

// The application directory an installed service dictates: the unit's working directory (the
// folder of its executable when the unit names none), with the separator; empty when no service
// is installed (the current directory then serves).
std::string InstalledServiceDirectory(const C_KNTService& service);

// Decides the role from the service state, sends its start-up line and, for an installed service
// that is not running, hands the process to the service manager.
Role DecideRole(C_Kernel& kernel, C_KNTService& service);

// The desktop main: returns false at once, without running the window, when another desktop
// instance holds the lock, after knocking at it (its window comes back); an error when the lock
// cannot be had at all, or the knock cannot be left.
platform::Result<bool> DesktopMain(const std::string& lockName,
                                   const std::function<void(platform::Lock&)>& runWindow);

// The whole program; returns the process's exit code.
int RunEntry(const EntryOptions& options);
