#include "service/NTService.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "platform/Accounts.h"
#include "platform/Files.h"
#include "platform/FolderRights.h"
#include "platform/ProgramFiles.h"
#include "platform/ServiceManager.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"
#include "service/LogWriter.h"
#include "service/UnitFile.h"

namespace {

constexpr char kExecutableName[] = "spoolwatcher";
constexpr std::size_t kMaxErrorText = 511;
// Pause between two polls of the state while Start waits; Stop waits 500 ms between polls.
constexpr int kStartPollMs = 10;
constexpr int kStopPollMs = 500;

bool IsRunning(const platform::UnitStatus& s) {
  return s.activeState == "active" || s.activeState == "reloading";
}

bool IsStopped(const platform::UnitStatus& s) {
  return s.activeState == "inactive" || s.activeState == "failed";
}

}  // namespace

C_KNTService::C_KNTService(std::string serviceName, MainRoutine serviceMain, ControlHandler handler,
                           bool autoStart)
    : AutoStart(autoStart),
      DisplayName(serviceName),
      ServiceName(std::move(serviceName)),
      serviceMain_(std::move(serviceMain)),
      handler_(std::move(handler)) {
  // The executable's default place: the current directory and the program's file name, without
  // a doubled separator at the root.
  std::string dir = platform::Utf8ToCodePage(platform::CurrentDirectory());
  ServiceExePath = dir + (dir.size() > 1 ? "/" : "") + platform::ProgramFileName(kExecutableName);

  NtPlatform = platform::ServiceManagerRuns();
  if (!NtPlatform) return;
  AdminRights = platform::MayManageSystemUnits();
  platform::Result<std::unique_ptr<platform::ServiceManager>> manager =
      platform::ServiceManager::Connect();
  if (!manager) {
    LastErrorText = "ERROR Could not open SCManager!";
    return;
  }
  QueryInstalledService(**manager);
}

C_KNTService::~C_KNTService() = default;

std::string C_KNTService::UnitName() const {
  return UnitNameOf(ServiceName);
}

std::string C_KNTService::UnitFilePath() const {
  return platform::SystemUnitDirectory() + "/" + UnitName();
}

void C_KNTService::QueryInstalledService(platform::ServiceManager& manager) {
  const platform::Result<platform::UnitStatus> status = manager.Status(UnitName());
  if (!status) {
    FormatError("QueryServiceStatus", status.error().systemCode);
    return;
  }
  if (!status->known) return;
  ServiceInstalled = true;
  ServiceRunning = IsRunning(*status);
  const platform::Result<platform::UnitConfig> config = manager.Config(UnitName());
  if (!config) {
    FormatError("QueryServiceConfig", config.error().systemCode);
    return;
  }
  if (!config->executable.empty()) ServiceExePath = platform::Utf8ToCodePage(config->executable);
  ServiceAccount = platform::Utf8ToCodePage(config->user);
  ServiceWorkingDirectory = platform::Utf8ToCodePage(config->workingDirectory);
}

std::optional<bool> C_KNTService::FollowState() {
  if (!NtPlatform) return false;
  std::unique_ptr<platform::ServiceManager> manager = OpenForControl();
  if (!manager) return std::nullopt;
  const platform::Result<platform::UnitStatus> status = manager->Status(UnitName());
  if (!status) {
    FormatError("QueryServiceStatus", status.error().systemCode);
    return std::nullopt;
  }
  const bool installed = ServiceInstalled;
  const bool running = ServiceRunning;
  if (!status->known) {
    ServiceInstalled = false;
    ServiceRunning = false;
  } else if (!installed) {
    // Installed elsewhere: its program and account as well.
    QueryInstalledService(*manager);
  } else {
    ServiceRunning = IsRunning(*status);
  }
  return installed != ServiceInstalled || running != ServiceRunning;
}

std::unique_ptr<platform::ServiceManager> C_KNTService::OpenForChanges() {
  if (!platform::MayManageSystemUnits()) return nullptr;
  return platform::ServiceManager::Connect().value_or(nullptr);
}

std::unique_ptr<platform::ServiceManager> C_KNTService::OpenForControl() {
  std::unique_ptr<platform::ServiceManager> manager =
      platform::ServiceManager::Connect().value_or(nullptr);
  if (!manager) LastErrorText = "Could not open SCManager!";
  return manager;
}

void C_KNTService::WriteLog(const char* text) {
  if (Log) Log->WriteLine(std::string_view(text));
}

bool C_KNTService::FailAndLog(const char* text) {
  LastErrorText = text;
  WriteLog(text);
  return false;
}

void C_KNTService::Pump() {
  if (PumpMessages) PumpMessages();
}

bool C_KNTService::Install() {
  // systemd runs a unit under its User= without a password: none is kept. The Windows service
  // manager takes it with the account (CreateEntry), and it is cleared there.
  if (platform::ServicesAreUnitFiles()) ServicePassword.clear();
  std::unique_ptr<platform::ServiceManager> manager = OpenForChanges();
  if (!manager) return FailAndLog("Could not open SCManager to create service!");
  std::string why;
  // A unit that cannot run would only fail at its first start.
  if (!UnitCanRun(why) || !CreateUnit(*manager, why)) return FailInstall(why);
  ServiceInstalled = true;
  // A running service of an updated unit runs the new one from now on.
  if (const platform::Result<platform::UnitStatus> status = manager->Status(UnitName());
      status && IsRunning(*status) && !(Stop() && Start())) {
    return FailInstall("the service does not restart with the updated unit");
  }
  WriteLog("Service successfully installed");
  LastErrorText.clear();
  return true;
}

UnitPlan C_KNTService::Plan() const {
  return UnitPlan{platform::CodePageToUtf8(DisplayName),
                  platform::CodePageToUtf8(ServiceExePath),
                  platform::CodePageToUtf8(UnitUserOf(ServiceAccount)),
                  {}};
}

bool C_KNTService::UnitCanRun(std::string& why) const {
  const std::string program = platform::CodePageToUtf8(ServiceExePath);
  // A path or name that a unit file cannot hold faithfully first.
  if (platform::ServicesAreUnitFiles() && !ComposeUnitFile(Plan(), &why)) return false;
  if (!platform::IsExecutableFile(program)) {
    why = "the program " + program + " is no executable file";
    return false;
  }
  const std::string user = platform::CodePageToUtf8(UnitUserOf(ServiceAccount));
  if (!user.empty() && !platform::AccountExists(user)) {
    why = "the account " + user + " does not exist on this computer";
    return false;
  }
  // Whoever could change the program or its folder would run code as the service's account.
  if (const platform::Result<void> trusted = platform::CheckOnlyTrustedMayChange(program, user);
      !trusted) {
    why = "the service would run a program that others could change: " + trusted.error().text;
    return false;
  }
  // The service writes its log, settings and copies into its folder; an account that may not
  // would only fail once started.
  const std::size_t cut =
      platform::ServicesAreUnitFiles() ? program.rfind('/') : program.find_last_of("/\\");
  const std::string folder = program.substr(0, cut + 1);
  if (!user.empty()) {
    const platform::Result<bool> writes = platform::AccountMayWriteFolder(user, folder);
    if (!writes) {
      why = writes.error().text;
      return false;
    }
    if (!*writes) {
      why = "the account " + user + " cannot write the application directory " + folder;
      return false;
    }
  }
  return true;
}

bool C_KNTService::FailInstall(const std::string& why) {
  FailAndLog("Could not create service!");
  WriteLog(("ERROR " + why).c_str());
  // The window shows the reason beside the failure.
  LastErrorText = "Could not create service! (" + why + ")";
  return false;
}

bool C_KNTService::CreateUnit(platform::ServiceManager& manager, std::string& why) {
  if (!platform::ServicesAreUnitFiles()) return CreateEntry(manager, why);
  std::optional<std::string> text = ComposeUnitFile(Plan(), &why);
  if (!text) return false;
  const platform::Result<platform::UnitStatus> status = manager.Status(UnitName());
  if (!status) {
    why = status.error().text;
    return false;
  }
  const std::string unitPath = UnitFilePath();
  // A unit of this program's own place is updated; one that lies elsewhere (a package's) is not
  // shadowed.
  const bool update = platform::FileExists(unitPath);
  if (status->known && !update) {
    why = "the unit " + UnitName() + " exists already outside " + platform::SystemUnitDirectory();
    return false;
  }
  if (const platform::Result<void> written =
          platform::WriteFileReplacing(unitPath, text->data(), text->size());
      !written) {
    why = written.error().text;
    return false;
  }
  platform::Result<void> enabled = manager.Reload();
  if (enabled && AutoStart) enabled = manager.Enable(UnitName());
  if (enabled) return true;
  why = enabled.error().text;
  // Nothing half-installed stays behind; the failure that caused it is the one told.
  if (update) return false;
  (void)platform::RemoveFile(unitPath);
  (void)manager.Reload();
  return false;
}

// The manager's own entry: created once; an installed service of that name is another's.
bool C_KNTService::CreateEntry(platform::ServiceManager& manager, std::string& why) {
  const platform::Result<platform::UnitStatus> status = manager.Status(UnitName());
  if (!status) {
    why = status.error().text;
    return false;
  }
  if (status->known) {
    why = "the service " + UnitName() + " exists already";
    return false;
  }
  const platform::Result<void> created = manager.Create(
      UnitName(), platform::CodePageToUtf8(DisplayName), platform::CodePageToUtf8(ServiceExePath),
      platform::CodePageToUtf8(ServiceAccount), platform::CodePageToUtf8(ServicePassword),
      AutoStart);
  ServicePassword.clear();
  if (created) return true;
  why = created.error().text;
  return false;
}

bool C_KNTService::Remove() {
  LastErrorText.clear();
  std::unique_ptr<platform::ServiceManager> manager = OpenForChanges();
  if (!manager) return FailAndLog("Could not open SCManager to delete!");
  const platform::Result<platform::UnitStatus> status = manager->Status(UnitName());
  if (!status || !status->known) {
    return FailAndLog("Could not open service to delete");
  }
  const std::string unitPath = UnitFilePath();
  // A running service whose unit is gone would go on printing out of reach: it stops first.
  if (!IsStopped(*status) && !Stop()) {
    FailAndLog("Could not delete service");
    WriteLog("ERROR the service does not stop");
    return false;
  }
  platform::Result<void> removed = manager->Disable(UnitName());
  if (!platform::ServicesAreUnitFiles()) {
    removed = manager->Delete(UnitName());
  } else if (removed && !platform::RemoveFile(unitPath)) {
    removed = platform::Error{platform::ErrorCode::Other, 0, unitPath + " cannot be removed"};
  } else if (removed) {
    removed = manager->Reload();
  }
  if (!removed) {
    FailAndLog("Could not delete service");
    WriteLog(("ERROR " + removed.error().text).c_str());
    return false;
  }
  WriteLog("Service successfully deleted");
  DispatcherStarted = false;
  ServiceInstalled = false;
  return true;
}

bool C_KNTService::Start() {
  std::unique_ptr<platform::ServiceManager> manager = OpenForControl();
  if (!manager) return false;
  platform::Result<platform::UnitStatus> status = manager->Status(UnitName());
  if (!status || !status->known) return false;
  bool result = IsRunning(*status) || manager->Start(UnitName()).ok();
  // Wait for the service to report itself running; a service that ends or fails on its way
  // there, with no start job left, will never get there.
  while (result) {
    status = manager->Status(UnitName());
    if (!status) {
      result = false;
    } else if (IsRunning(*status)) {
      break;
    } else if ((!status->jobPending && status->activeState != "activating") ||
               status->subState == "auto-restart") {
      // Failed: waiting to be restarted (Restart=on-failure) is no start that will succeed.
      result = false;
    } else {
      Pump();
      platform::SleepMilliseconds(kStartPollMs);
    }
  }
  if (!result) LastErrorText = "Could not start service!";
  return result;
}

bool C_KNTService::Stop() {
  std::unique_ptr<platform::ServiceManager> manager = OpenForControl();
  if (!manager) return false;
  platform::Result<platform::UnitStatus> status = manager->Status(UnitName());
  if (!status || !status->known) {
    LastErrorText = "Could not stop service !";
    return false;
  }
  // A refused stop request shows in the state that follows.
  if (!IsStopped(*status)) (void)manager->Stop(UnitName());
  for (;;) {
    status = manager->Status(UnitName());
    if (!status) {
      LastErrorText = "Could not stop service !";
      return false;
    }
    if (IsStopped(*status)) break;
    // Running without a stop job: nothing will stop it any more.
    if (!status->jobPending && IsRunning(*status)) {
      LastErrorText = "Could not stop service !";
      return false;
    }
    Pump();
    platform::SleepMilliseconds(kStopPollMs);
  }
  ServiceRunning = false;
  return true;
}

bool C_KNTService::Dispatch() {
  DispatcherStarted = true;
  // Only the process that systemd started as this very unit is the service; any other start
  // (desktop, shell) fails here at once.
  if (!NtPlatform || platform::UnitOfThisProcess() != UnitName()) {
    LastErrorText = "StartServiceCtrlDispatcher was not possible";
    DispatcherStarted = false;
    return false;
  }
  platform::RunWithControlSignals(
      [this] {
        if (serviceMain_) serviceMain_();
      },
      [this](platform::ControlSignal signal) {
        uint32_t code =
            signal == platform::ControlSignal::Stop ? kControlStop : kControlParamChange;
        if (handler_) {
          handler_(code);
        } else {
          HandleControl(code);
        }
      });
  DispatcherStarted = false;
  return true;
}

bool C_KNTService::Register() {
  // systemd hears from its service by notifications only: the first one that reaches it is the
  // registration.
  if (!ReportStatus(kRunning, 0, 0, kAcceptStop, 0)) {
    return FailAndLog("Could not register service handler!");
  }
  WriteLog("... service is running");
  ServiceRunning = true;
  return true;
}

bool C_KNTService::ReportStatus(uint32_t state, uint32_t, uint32_t waitHintMs, uint32_t, uint32_t) {
  CurrentState = state;
  std::string message;
  switch (state) {
    case kRunning:
      message = "READY=1\nSTATUS=Running";
      break;
    case kStopPending:
      message = "STOPPING=1\nSTATUS=Stopping";
      break;
    case kStopped:
      // The process's end follows; systemd takes it as the orderly stop.
      message = "STOPPING=1\nSTATUS=Stopped";
      break;
    case kStartPending:
      message = "STATUS=Starting";
      break;
    default:
      message = "STATUS=State " + std::to_string(state);
      break;
  }
  // The wait hint: how much longer systemd should wait before it takes the service as hung.
  if (waitHintMs > 0 && (state == kStopPending || state == kStartPending)) {
    message += "\nEXTEND_TIMEOUT_USEC=" + std::to_string(uint64_t{waitHintMs} * 1000);
  }
  return platform::NotifyServiceManager(message);
}

bool C_KNTService::ShowStatus(const std::string& text) {
  return platform::NotifyServiceManager("STATUS=" + text);
}

void C_KNTService::FormatError(const std::string& call, int errorCode) {
  char text[kMaxErrorText + 1];
  std::snprintf(text, sizeof text, "ERROR %i in %s: %s", errorCode, call.c_str(),
                platform::ErrorText(errorCode).c_str());
  LastErrorText = text;
}

void C_KNTService::HandleControl(uint32_t code) {
  // A repeated request (a second stop while the first is being handled) is ignored.
  if (code == LastControl) return;
  switch (code) {
    case kControlStop:
      LastControl = code;
      StopEvent.Signal();
      break;
    case kControlPause:
      LastControl = code;
      PauseEvent.Signal();
      break;
    case kControlContinue:
      LastControl = code;
      ContinueEvent.Signal();
      break;
    case kControlParamChange:
      // Not remembered: every reload is acted on.
      ReloadRequested = true;
      break;
    default:
      ReportStatus(CurrentState, 0, 0, kAcceptStop, 0);
      break;
  }
}
