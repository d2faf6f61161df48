#pragma once
// The service wrapper: whether the program is installed as the service "Spoolwatcher" (the systemd
// unit "spoolwatcher.service") and whether that service runs; installing, removing, starting and
// stopping it; running the process as that service, and the events through which the service
// manager's control requests reach the scanning loop.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/AutoResetEvent.h"

class LogWriter;
struct UnitPlan;

namespace platform {
class ServiceManager;
}

class C_KNTService {
 public:
  using MainRoutine = std::function<void()>;
  using ControlHandler = std::function<void(uint32_t)>;

  // Service states and control codes as the service manager reports and sends them.
  static constexpr uint32_t kStopped = 1;
  static constexpr uint32_t kStartPending = 2;
  static constexpr uint32_t kStopPending = 3;
  static constexpr uint32_t kRunning = 4;
  static constexpr uint32_t kControlStop = 1;
  static constexpr uint32_t kControlPause = 2;
  static constexpr uint32_t kControlContinue = 3;
  static constexpr uint32_t kControlInterrogate = 4;
  static constexpr uint32_t kControlParamChange = 6;
  static constexpr uint32_t kAcceptStop = 1;

  // Asks systemd at once whether the service is installed and running and where its executable
  // lies.
  C_KNTService(std::string serviceName, MainRoutine serviceMain, ControlHandler handler,
               bool autoStart);
  ~C_KNTService();
  C_KNTService(const C_KNTService&) = delete;
  C_KNTService& operator=(const C_KNTService&) = delete;

  bool Install();
  bool Remove();
  // Start and stop the installed service and wait, pumping messages, until it has done so.
  bool Start();
  bool Stop();
  // Hands the process to the service: true when systemd started this very process as the service
  // and the service has run and ended; false at once otherwise.
  bool Dispatch();
  // Reports the service as running; the first step of the service main routine.
  bool Register();
  bool ReportStatus(uint32_t state, uint32_t checkPoint, uint32_t waitHintMs,
                    uint32_t controlsAccepted, uint32_t exitCode);
  // LastErrorText = "ERROR <code> in <call>: <system text>".
  void FormatError(const std::string& call, int errorCode);
  // What the control handler does with a control code.
  void HandleControl(uint32_t code);
  // The one-line status systemd shows for the running service.
  bool ShowStatus(const std::string& text);

  // Asks systemd again whether the service is installed and runs, as another program (systemctl,
  // the shell) may have changed that since: true when the answer differs from what was known,
  // false when it does not, nothing when systemd could not be asked (LastErrorText says why; what
  // was known stays).
  std::optional<bool> FollowState();

  // The unit's name, "spoolwatcher.service".
  std::string UnitName() const;

  bool AutoStart = false;
  uint32_t CheckPoint = 1;
  std::string ServiceExePath;  // 8-bit
  // The installed unit's working directory (8-bit); empty when it names none.
  std::string ServiceWorkingDirectory;
  std::string DisplayName;
  std::string ServiceName;
  std::string ServiceAccount;  // ".\name" or "name" for User=; empty: root
  // Never stored, written or logged: systemd runs a unit under User= without a password, and
  // Install clears it; the Windows service manager gets it with the account, and then it is
  // cleared.
  std::string ServicePassword;
  std::atomic<uint32_t> CurrentState = 0;
  std::atomic<uint32_t> LastControl = 0;
  // A reload (SIGHUP) asked for the settings and channel files to be read again.
  std::atomic<bool> ReloadRequested = false;
  platform::AutoResetEvent StopEvent;
  platform::AutoResetEvent PauseEvent;
  platform::AutoResetEvent ContinueEvent;
  LogWriter* Log = nullptr;
  // Dispatches the window's messages while Start and Stop wait; set by the entry.
  std::function<void()> PumpMessages;
  bool NtPlatform = false;
  bool ServiceInstalled = false;
  bool DispatcherStarted = false;
  bool ServiceRunning = false;
  bool AdminRights = false;
  std::string LastErrorText;

 private:
  void QueryInstalledService(platform::ServiceManager& manager);
  // Writes, registers and (with AutoStart) enables the unit file; false with the reason in why.
  bool CreateUnit(platform::ServiceManager& manager, std::string& why);
  // Where the manager keeps its services itself: creates the entry; false with the reason in why.
  bool CreateEntry(platform::ServiceManager& manager, std::string& why);
  // The program path names an executable file and the account (if any) exists; else the reason.
  bool UnitCanRun(std::string& why) const;
  // The unit this wrapper installs: ServiceExePath in its own folder under ServiceAccount.
  UnitPlan Plan() const;
  // Reports a failed installation with its reason; returns false.
  bool FailInstall(const std::string& why);
  std::string UnitFilePath() const;
  // A connection for changing units, or nothing when this process may not change them.
  std::unique_ptr<platform::ServiceManager> OpenForChanges();
  // A connection for starting and stopping units; LastErrorText tells when there is none.
  std::unique_ptr<platform::ServiceManager> OpenForControl();
  bool FailAndLog(const char* text);
  void WriteLog(const char* text);
  void Pump();

  MainRoutine serviceMain_;
  ControlHandler handler_;
};
