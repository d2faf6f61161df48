#include <mutex>
#include <sstream>
#include <thread>

#include "platform/ServiceManager.h"
#include "system/Win32.h"

// The control requests of a service process come through the service control manager's
// dispatcher; those of a console process as console control events.
namespace platform {

namespace {

struct Dispatch {
  std::mutex lock;
  std::wstring name;
  SERVICE_STATUS_HANDLE status = nullptr;
  const std::function<void()>* work = nullptr;
  const std::function<void(ControlSignal)>* onControl = nullptr;
  bool stopping = false;  // once a stop arrived, later console events are dropped
};

Dispatch& State() {
  static Dispatch state;
  return state;
}

bool Report(DWORD state, DWORD waitHintMs) {
  Dispatch& d = State();
  std::lock_guard<std::mutex> guard(d.lock);
  if (!d.status) return false;
  SERVICE_STATUS s{};
  s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  s.dwCurrentState = state;
  s.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN |
                                                        SERVICE_ACCEPT_PARAMCHANGE
                                                  : 0;
  s.dwWaitHint = waitHintMs;
  return SetServiceStatus(d.status, &s) != 0;
}

DWORD WINAPI ServiceControl(DWORD control, DWORD, void*, void*) {
  Dispatch& d = State();
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      Report(SERVICE_STOP_PENDING, 0);
      (*d.onControl)(ControlSignal::Stop);
      return NO_ERROR;
    case SERVICE_CONTROL_PARAMCHANGE:
      (*d.onControl)(ControlSignal::Reload);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  Dispatch& d = State();
  {
    std::lock_guard<std::mutex> guard(d.lock);
    d.status = RegisterServiceCtrlHandlerExW(d.name.c_str(), ServiceControl, nullptr);
  }
  if (!State().status) return;
  Report(SERVICE_START_PENDING, 0);
  (*d.work)();
  Report(SERVICE_STOPPED, 0);
  std::lock_guard<std::mutex> guard(d.lock);
  d.status = nullptr;
}

BOOL WINAPI ConsoleControl(DWORD event) {
  Dispatch& d = State();
  std::lock_guard<std::mutex> guard(d.lock);
  if (d.stopping || !d.onControl) return TRUE;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      d.stopping = true;
      (*d.onControl)(ControlSignal::Stop);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void RunWithControlSignals(const std::function<void()>& work,
                           const std::function<void(ControlSignal)>& onControl) {
  Dispatch& d = State();
  const std::string unit = UnitOfThisProcess();
  if (!unit.empty()) {
    {
      std::lock_guard<std::mutex> guard(d.lock);
      d.name = win32::Wide(unit);
      d.work = &work;
      d.onControl = &onControl;
    }
    SERVICE_TABLE_ENTRYW table[] = {{d.name.data(), ServiceMain}, {nullptr, nullptr}};
    if (StartServiceCtrlDispatcherW(table)) return;
    // The manager refused the dispatcher: the work still runs, with console events as controls.
  }
  {
    std::lock_guard<std::mutex> guard(d.lock);
    d.onControl = &onControl;
    d.stopping = false;
  }
  SetConsoleCtrlHandler(ConsoleControl, TRUE);
  std::thread worker(work);
  worker.join();
  // Later events stay taken, so that a late stop request cannot cut the orderly end short.
  std::lock_guard<std::mutex> guard(d.lock);
  d.stopping = true;
}

// The notifications the wrapper sends in systemd's words, told to the manager as service states:
// READY=1 running, STOPPING=1 stop pending, EXTEND_TIMEOUT_USEC the wait hint. A status text has
// no place in the manager: a message of nothing else is not sent.
bool NotifyServiceManager(const std::string& state) {
  std::istringstream lines(state);
  std::string line;
  DWORD reported = 0;
  DWORD waitHintMs = 0;
  while (std::getline(lines, line)) {
    if (line == "READY=1") reported = SERVICE_RUNNING;
    if (line == "STOPPING=1") reported = SERVICE_STOP_PENDING;
    if (line.rfind("EXTEND_TIMEOUT_USEC=", 0) == 0) {
      waitHintMs = static_cast<DWORD>(std::stoull(line.substr(20)) / 1000);
    }
  }
  return reported != 0 && Report(reported, waitHintMs);
}

}  // namespace platform
