/*
 * Registers the check, status and service subcommands with CLI11. Each callback only stores an
 * action in ShellCommand, which runs after parsing succeeds. Every action builds its own
 * ShellSession on the chosen directory. Check and Status print what the kernel reports, with names
 * and lines passed through Shown. Service runs the service wrapper's operations and logs them to
 * the application's log file. Exit codes follow the kShell constants.
 */
#include "shell/SystemCommands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/ServiceWiring.h"
#include "kernel/ChannelPrinterCheck.h"
#include "kernel/HeldPrintFile.h"
#include "kernel/Log.h"
#include "kernel/SetupErrors.h"
#include "platform/Lock.h"
#include "platform/ProgramFiles.h"
#include "platform/Text.h"
#include "service/UnitFile.h"
#include "shell/ChannelView.h"
#include "shell/LogText.h"
#include "shell/ShellCommand.h"
#include "shell/ShellSession.h"
#include "shell/ShownText.h"

namespace {

struct ServiceOptions {
  std::string executable;
  std::string user;
};

// A fault that needs an administrator: not the missing settings file of a first start, which the
// first save writes.
bool RealError(const std::string& line) {
  // Both tests are prefix tests, so a missing settings file alone still lets check end with
  // kShellDone.
  return line.rfind("ERROR", 0) == 0 && line.rfind("ERROR Ini-file not found: ", 0) != 0;
}

// Each channel's printer as the setup window tests it; false when an active channel's printer
// cannot print.
bool CheckChannelPrinters(const ShellCommand& command, C_Kernel& kernel) {
  bool good = true;
  for (int32_t i = 0; i < kernel.ChannelCount(); ++i) {
    const PrintChannel& channel = kernel.Channel(i);
    const ChannelPrinterCheck check = kernel.TestChannelPrinter(channel.PrinterName.Get());
    // A printer is ready only when the check is good and normal access passed; any setup errors
    // are spelled out after "not ready:".
    const bool ready = check.Good() && check.normalAccess == ChannelPrinterCheck::Verdict::Passed;
    std::string problems;
    for (SetupError code : check.setupErrors)
      problems += " " + platform::Utf16ToUtf8(SetupErrorLine(code));
    command.out << "Print channel " << Shown(ChannelRow(channel, i + 1)) << ": printer "
                << (ready ? "ready" : "not ready:" + problems) << "\n";
    // Only an active channel (Active == 1) that is not ready fails the check; inactive ones are
    // listed but never fail it.
    if (!ready && channel.Active == 1) good = false;
  }
  return good;
}

// Every line of a full settings read and its system check, as the program logs them at start,
// then each channel's printer.
int Check(const ShellCommand& command) {
  ShellSession session(command.appDirectory);
  // Drops the constructor's messages so only the lines of this read are printed and judged.
  session.TakeMessages();
  // false asks for the full read with the system check, unlike ReadFiles, which passes true and
  // skips it.
  session.Kernel().ReadSettings(false);
  const std::vector<std::string> lines = session.TakeMessages();
  for (const std::string& line : lines) command.out << Shown(line) << "\n";
  const bool printersReady = CheckChannelPrinters(command, session.Kernel());
  // The ternary binds below ||: either a real error line or a not-ready active printer gives
  // kShellRefused.
  return std::any_of(lines.begin(), lines.end(), RealError) || !printersReady ? kShellRefused
                                                                              : kShellDone;
}

std::string ServiceState(const C_KNTService& service) {
  // Tested in order: no systemd, then not installed; only an installed unit shows its running
  // state and executable path.
  if (!service.NtPlatform) return "systemd does not run here";
  if (!service.ServiceInstalled) return "not installed";
  return std::string(service.ServiceRunning ? "installed and running" : "installed, not running") +
         " (" + platform::CodePageToUtf8(service.ServiceExePath) + ")";
}

int Status(const ShellCommand& command) {
  ShellSession session(command.appDirectory);
  session.ReadFiles();
  const C_Kernel& kernel = session.Kernel();
  const C_KNTService& service = session.Service();
  command.out << "Application directory: " << platform::CodePageToUtf8(kernel.AppDirectory())
              << "\n"
              << "Service " << service.UnitName() << ": " << ServiceState(service) << "\n";
  std::string scanning;
  bool scans = true;
  // A running service settles the question; otherwise the desktop lock is tried. A lock error
  // means the answer is unknown, a lock that is not taken means a desktop instance holds it, and a
  // lock that is taken means nothing scans.
  if (service.ServiceRunning) {
    scanning = "in the service " + service.UnitName();
  } else if (const auto lock = platform::Lock::Named(command.desktopLockName); !lock) {
    scanning = "unknown for desktop instances of this user: " + lock.error().text;
    // An unknown answer counts as not scanning, so the exit code is kShellNotRunning here as well.
    scans = false;
  } else if (!*lock) {
    scanning = "in a desktop instance of this user (window or foreground)";
  } else {
    scanning = "nowhere (no service runs, no desktop instance of this user)";
    scans = false;
  }
  command.out << "Scanning: " << scanning << "\n";
  int active = 0;
  for (int32_t i = 0; i < kernel.ChannelCount(); ++i)
    active += kernel.Channel(i).Active == 1 ? 1 : 0;
  command.out << "Print channels: " << kernel.ChannelCount() << " (" << active << " active)\n";
  // Copies of sent documents wait in Temp/sent until CUPS completes their jobs; the copies of
  // jobs CUPS stopped, aborted or cancelled are kept in Failed.
  const std::vector<HeldPrintFile> held = HeldPrintFiles(kernel);
  command.out << "Copies awaiting their print: " << held.size() << "\n";
  for (const HeldPrintFile& file : held) {
    command.out << "  " << Shown(file.fileName) << " on " << Shown(file.printer) << ", job";
    for (int32_t id : file.jobIds) command.out << " " << id;
    command.out << ": " << Shown(platform::Utf8ToUtf16(file.copyPath)) << "\n";
  }
  const std::vector<std::string> failed = FailedPrintFiles(kernel);
  command.out << "Copies of failed prints (Failed): " << failed.size() << "\n";
  for (const std::string& path : failed)
    command.out << "  " << Shown(platform::Utf8ToUtf16(path)) << "\n";
  command.out << "Last log lines:\n";
  // The ten last lines of the log file in the application directory.
  for (const std::string& line : LastLogLines(kernel.AppDirectory(), 10))
    command.out << "  " << Shown(line) << "\n";
  // As `systemctl status` exits for a unit that does not run: scripts can ask whether anything
  // prints.
  return scans ? kShellDone : kShellNotRunning;
}

// The service buttons of the setup window, with their texts.
int Service(const ShellCommand& command, const std::string& action, const ServiceOptions& options) {
  ShellSession session(command.appDirectory);
  C_KNTService& service = session.Service();
  const C_Kernel& kernel = session.Kernel();
  if (action == "status") {
    // A question changes nothing: no log is made for it.
    command.out << "Service " << service.UnitName() << ": " << ServiceState(service) << "\n";
    return service.ServiceRunning ? kShellDone : kShellNotRunning;
  }
  // The question is asked only when a unit is installed; a negative answer returns before any log
  // file is opened.
  if (action == "remove" && service.ServiceInstalled &&
      !command.Confirm("Remove the service " + service.UnitName() + "?"))
    return command.Refuse("Nothing removed");
  C_KLog log(kernel.AppDirectory() + "Spoolwatcher.log");
  LogForService logForService(log);
  // The log and its adapter are locals, and the session, destroyed after them, owns the service,
  // so Log is reset to nullptr before return.
  service.Log = &logForService;
  int result = kShellDone;
  if (action == "install") {
    // With --app-dir the unit runs the program file in that directory; --exe then overrides this,
    // made absolute and normalised, and converted to the code page.
    if (!command.appDirectory.empty())
      service.ServiceExePath = kernel.AppDirectory() + platform::ProgramFileName("spoolwatcher");
    if (!options.executable.empty())
      service.ServiceExePath = platform::Utf8ToCodePage(
          std::filesystem::absolute(options.executable).lexically_normal().string());
    if (!options.user.empty()) service.ServiceAccount = AccountFromSetupField(options.user);
    result = service.Install() ? (command.out << "Service installed\n", kShellDone)
                               : command.Refuse(service.LastErrorText);
  } else if (action == "remove") {
    result = service.Remove() ? (command.out << "Service removed\n", kShellDone)
                              : command.Refuse(service.LastErrorText);
  } else if (action == "start" && !service.ServiceRunning && kernel.ScannedElsewhere()) {
    // Two scanners on one channel file would print every file twice.
    result = command.Refuse("A desktop instance scans the channels of " +
                            platform::CodePageToUtf8(kernel.AppDirectory()) +
                            " now: stop its scanning before starting the service");
  } else if (action == "start") {
    result = service.Start() ? (command.out << "Service started\n", kShellDone)
                             : command.Refuse("Starting service failed! Check access privileges (" +
                                              service.LastErrorText + ")");
  } else {
    // IsMember allows five actions and status returns early, so this branch is stop.
    result = service.Stop() ? (command.out << "Service stopped\n", kShellDone)
                            : command.Refuse("Stopping service failed - try again ! (" +
                                             service.LastErrorText + ")");
  }
  service.Log = nullptr;
  return result;
}

}  // namespace

void AddSystemCommands(CLI::App& shell, ShellCommand& command) {
  CLI::App* check = shell.add_subcommand("check", "run the system check and print its lines");
  // Parsing only records the action; Check runs later through command.action, so command must
  // outlive the parse and that call.
  check->callback([&command] { command.action = [&command] { return Check(command); }; });

  CLI::App* status = shell.add_subcommand(
      "status", "service state, where scanning runs, channel count, last log lines");
  status->callback([&command] { command.action = [&command] { return Status(command); }; });

  // action and options live in shared_ptrs that the callbacks capture, so the strings CLI11 writes
  // into stay alive after this function returns.
  auto action = std::make_shared<std::string>();
  auto options = std::make_shared<ServiceOptions>();
  CLI::App* service = shell.add_subcommand("service", "the systemd unit spoolwatcher.service");
  service->add_option("ACTION", *action, "install, remove, start, stop or status")
      ->required()
      ->check(CLI::IsMember({"install", "remove", "start", "stop", "status"}));
  service->add_option("--exe", options->executable,
                      "install: the executable the unit runs (default: the application "
                      "directory's spoolwatcher)");
  service->add_option("--user", options->user, "install: the account the unit runs under");
  // The flag writes command.yes directly, which Confirm reads.
  service->add_flag("-y,--yes", command.yes, "remove: without asking on a terminal");
  service->callback([&command, action, options] {
    command.action = [&command, action, options] { return Service(command, *action, *options); };
  });
}
