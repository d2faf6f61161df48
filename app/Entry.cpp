#include "app/Entry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/ForegroundRole.h"
#include "app/ServiceWiring.h"
#include "kernel/Log.h"
#include "kernel/LogSink.h"
#include "kernel/ScanningLines.h"
#include "platform/Bitmap.h"
#include "platform/Journal.h"
#include "platform/Lock.h"
#include "platform/ServiceManager.h"
#include "platform/Text.h"

std::unique_ptr<C_KLog> OpenProgramLog(C_Kernel& kernel) {
  auto log = std::make_unique<C_KLog>(kernel.AppDirectory() + "Spoolwatcher.log");
  kernel.AttachLog(log.get());
  kernel.ReadLogLimit();
  return log;
}

void SendStartupLines(C_Kernel& kernel, const C_KNTService& service) {
  const std::u16string rule(70, u'=');
  kernel.Report(u" ");
  kernel.Report(rule);
  kernel.Report(u"Spoolwatch");
  kernel.Report(rule);
  kernel.Report(u" ");
  if (!service.LastErrorText.empty()) {
    kernel.Report(platform::CodePageToUtf16(service.LastErrorText));
  } else if (!kernel.AppDirectoryError().empty()) {
    kernel.Report(kernel.AppDirectoryError());
  } else {
    kernel.Report(platform::CodePageToUtf16(kernel.AppDirectory()));
  }
}

std::string InstalledServiceDirectory(const C_KNTService& service) {
  if (!service.ServiceInstalled) return {};
  // The unit's working directory: the executable's folder for a unit installed from a build
  // folder, the state directory for the package's unit.
  const std::string& folder = service.ServiceWorkingDirectory;
  if (!folder.empty()) return folder.back() == '/' ? folder : folder + "/";
  std::string::size_type cut = service.ServiceExePath.rfind('/');
  if (cut == std::string::npos) return {};
  return service.ServiceExePath.substr(0, cut + 1);
}

Role DecideRole(C_Kernel& kernel, C_KNTService& service) {
  kernel.SetServiceSetupMode(service.ServiceRunning);
  if (service.ServiceInstalled && !kernel.ServiceSetupMode()) {
    kernel.Report(u"Loading program ....");
    if (service.Dispatch()) return Role::Service;
    kernel.SetServiceSetupMode(true);
  }
  if (service.ServiceInstalled && kernel.ServiceSetupMode()) {
    kernel.Report(u"Spoolwatch started as desktop application for service setup");
    return Role::DesktopServiceSetup;
  }
  kernel.Report(u"Spoolwatch startet as desktop application");
  return Role::Desktop;
}

platform::Result<bool> DesktopMain(const std::string& lockName,
                                   const std::function<void(platform::Lock&)>& runWindow) {
  platform::Result<std::unique_ptr<platform::Lock>> lock = platform::Lock::Named(lockName);
  if (!lock) return lock.error();
  if (!*lock) {
    // The running instance brings its window back (a window hidden in the tray was out of reach).
    const platform::Result<void> knocked = platform::Lock::Knock(lockName);
    if (!knocked) return knocked.error();
    return false;
  }
  if (runWindow) runWindow(**lock);
  return true;
}

std::string DesktopLockName() {
  const char* name = std::getenv("SPOOLWATCH_DESKTOP_LOCK");
  return name != nullptr && *name != 0 ? name : "Spoolwatcher.MUTEX";
}

std::optional<platform::JournalPriority> JournalLines::PriorityOf(std::u16string_view text) {
  if (text.find_first_not_of(u" =") == std::u16string_view::npos) return std::nullopt;
  if (text.substr(0, 5) == u"ERROR") return platform::JournalPriority::Error;
  if (!startingUp_) return platform::JournalPriority::Info;
  // Start-up ends with the start of scanning, or with the stop when scanning never started.
  if (text == kScanningStarted || text == kScanningStopped) startingUp_ = false;
  return platform::JournalPriority::Notice;
}

namespace {

// The program-wide objects, reachable from the service main routine and the control handler,
// which the service wrapper calls back.
struct Program {
  C_Kernel* kernel = nullptr;
  C_KNTService* service = nullptr;
  const EntryOptions* options = nullptr;
  // Set in the desktop role without a display and without the service.
  ForegroundConsole* console = nullptr;
  int exitCode = 0;
};

// One routine for both mains: the service main when the service manager calls it while the
// dispatcher runs, the desktop main otherwise.
void MainRoutine(Program& program) {
  C_Kernel& kernel = *program.kernel;
  C_KNTService& service = *program.service;
  if (!service.ServiceRunning && service.DispatcherStarted) {
    if (!service.Register()) kernel.Report(platform::CodePageToUtf16(service.LastErrorText));
    if (service.ServiceRunning) {
      if (program.options->runScanning) program.options->runScanning(kernel);
      service.ReportStatus(C_KNTService::kStopped, 0, 0, C_KNTService::kAcceptStop, 0);
    }
    return;
  }
  const platform::Result<bool> admitted =
      DesktopMain(program.options->lockName, [&](platform::Lock& desktopLock) {
        if (program.console) {
          program.exitCode = RunForeground(kernel, *program.console);
        } else if (program.options->runWindow) {
          program.exitCode = program.options->runWindow(kernel, service, desktopLock);
        }
      });
  if (!admitted) {
    // Without its lock a second instance could scan the same folders: nothing starts.
    const std::string line = "ERROR Spoolwatch cannot start: " + admitted.error().text;
    kernel.Report(platform::Utf8ToUtf16(line));
    if (program.console) std::fprintf(stderr, "%s\n", line.c_str());
    program.exitCode = 1;
    return;
  }
  // A second window ends silently; a second foreground start is usually typed in a shell.
  if (!*admitted && program.console) {
    std::fprintf(stderr, "%s\n", kAlreadyRunning);
    program.exitCode = 1;
  }
}

// Sends the log's lines to the journal as well, each with its priority; the log's blank and
// "=" ruler lines frame its start-up lines for readers of the file and stay out of the journal.
void MirrorToJournal(C_KLog& log) {
  auto journal = std::make_shared<JournalLines>();
  log.Mirror = [journal](std::u16string_view text, std::u16string_view) {
    if (const std::optional<platform::JournalPriority> priority = journal->PriorityOf(text))
      platform::SendToJournal(platform::Utf16ToUtf8(text), *priority);
  };
}

}  // namespace

int RunEntry(const EntryOptions& options) {
  platform::UseEnvironmentLocale();
  Program program;
  program.options = &options;

  auto service = std::make_unique<C_KNTService>(
      "Spoolwatcher", [&program] { MainRoutine(program); },
      [&program](uint32_t code) { program.service->HandleControl(code); }, true);
  program.service = service.get();

  auto kernel = std::make_unique<C_Kernel>(InstalledServiceDirectory(*service));
  program.kernel = kernel.get();
  service->PumpMessages = [&program] { program.kernel->PumpMessages(); };

  std::unique_ptr<C_KLog> log = OpenProgramLog(*kernel);
  LogForService logForService(*log);
  service->Log = &logForService;
  // The process systemd started as the unit is the service: its log goes to the journal too.
  if (service->ServiceInstalled && platform::UnitOfThisProcess() == service->UnitName())
    MirrorToJournal(*log);
  // The watermark picture, empty until the scanning loop loads a watermark file.
  auto watermark = std::make_unique<platform::Bitmap>();
  kernel->AttachWatermarkBitmap(watermark.get());
  ServiceForKernel serviceForKernel(*service);
  kernel->AttachService(&serviceForKernel);
  std::unique_ptr<ForegroundConsole> console;
  if (!options.display && !service->ServiceInstalled) {
    console = std::make_unique<ForegroundConsole>(*log, stdout);
    program.console = console.get();
    kernel->SetLogCallback(console->Sink());
  } else {
    kernel->SetLogCallback(MakeLogCallback(*kernel));
  }

  SendStartupLines(*kernel, *service);
  if (DecideRole(*kernel, *service) != Role::Service) MainRoutine(program);

  // Shutdown: the watermark, the log, then the service wrapper, then the kernel.
  kernel->AttachWatermarkBitmap(nullptr);
  watermark.reset();
  kernel->SetLogCallback(nullptr);
  console.reset();
  kernel->AttachLog(nullptr);
  service->Log = nullptr;
  log->Mirror = nullptr;
  log.reset();
  kernel->AttachService(nullptr);
  service->PumpMessages = nullptr;
  service.reset();
  kernel.reset();
  return program.exitCode;
}
