#include "NTService.h"

#include <utility>

#include "platform/Files.h"

C_KNTService::C_KNTService(std::string serviceName, MainRoutine serviceMain, ControlHandler handler,
                           bool autoStart)
    : AutoStart(autoStart),
      DisplayName(serviceName),
      ServiceName(std::move(serviceName)),
      serviceMain_(std::move(serviceMain)),
      handler_(std::move(handler)) {
  // The executable's default place: the current directory and the program's file name, without
  // a doubled separator at the root.
  std::string dir = platform::CurrentDirectory();
  ServiceExePath = dir + (dir.size() > 1 ? "/" : "") + "spoolwatcher";
  // The service manager is not queried yet: no service counts as installed, so the process runs
  // as the desktop application.
}

C_KNTService::~C_KNTService() = default;

bool C_KNTService::Dispatch() {
  // Without a service manager connection no service manager started this process.
  LastErrorText = "StartServiceCtrlDispatcher was not possible";
  DispatcherStarted = false;
  return false;
}

bool C_KNTService::Register() {
  LastErrorText = "Could not register service handler!";
  return false;
}

bool C_KNTService::ReportStatus(uint32_t state, uint32_t, uint32_t, uint32_t, uint32_t) {
  CurrentState = state;
  return false;
}
