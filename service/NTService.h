#pragma once
// The service wrapper: whether the program is installed as the service "Spoolwatcher" and whether
// that service runs, and the events through which the service manager's control requests reach
// the scanning loop.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/AutoResetEvent.h"

class C_KLog;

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
  static constexpr uint32_t kAcceptStop = 1;

  C_KNTService(std::string serviceName, MainRoutine serviceMain, ControlHandler handler,
               bool autoStart);
  ~C_KNTService();
  C_KNTService(const C_KNTService&) = delete;
  C_KNTService& operator=(const C_KNTService&) = delete;

  // Hands the process to the service manager; true when the service ran and has ended.
  bool Dispatch();
  // Registers the control handler and reports the service as running.
  bool Register();
  bool ReportStatus(uint32_t state, uint32_t checkPoint, uint32_t waitHintMs,
                    uint32_t controlsAccepted, uint32_t exitCode);

  bool AutoStart = false;
  uint32_t CheckPoint = 1;
  std::string ServiceExePath;
  std::string DisplayName;
  std::string ServiceName;
  std::string ServiceAccount;
  std::string ServicePassword;
  uint32_t CurrentState = 0;
  uint32_t LastControl = 0;
  platform::AutoResetEvent StopEvent;
  platform::AutoResetEvent PauseEvent;
  platform::AutoResetEvent ContinueEvent;
  C_KLog* Log = nullptr;
  bool NtPlatform = false;
  bool ServiceInstalled = false;
  bool DispatcherStarted = false;
  bool ServiceRunning = false;
  bool AdminRights = false;
  std::string LastErrorText;

 private:
  MainRoutine serviceMain_;
  ControlHandler handler_;
};
