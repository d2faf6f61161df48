#pragma once
// The desktop role without a display: what the setup window's start does, without the window.
// It reads both files, runs the system check and scans in the foreground (also with no channel
// yet: the periodic re-read picks up a channel file written later), with every log line echoed to
// standard output, until SIGINT or SIGTERM.
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/Kernel.h"

class C_KLog;

class ForegroundConsole {
 public:
  // Echoes to `out`.
  ForegroundConsole(C_KLog& log, std::FILE* out);
  ~ForegroundConsole();
  ForegroundConsole(const ForegroundConsole&) = delete;
  ForegroundConsole& operator=(const ForegroundConsole&) = delete;

  // The kernel's sink in this role: every message goes to the log, which echoes it. Until Start
  // the messages are held, so that an instance refused by the desktop lock writes nothing.
  LogCallbackFn Sink();
  // Writes the held messages and every later one.
  void Start();

 private:
  C_KLog& log_;
  std::FILE* out_;
  bool started_ = false;
  std::vector<std::u16string> held_;
};

// Runs the role once the desktop lock is held; returns the exit code (0 after a stop signal).
int RunForeground(C_Kernel& kernel, ForegroundConsole& console);

// What a second foreground start of the same user says on stderr before it ends with 1.
inline constexpr char kAlreadyRunning[] =
    "Spoolwatch already runs for this user (a desktop instance holds its lock); this start ends.";
