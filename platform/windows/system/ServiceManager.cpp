#include "platform/ServiceManager.h"

#include <vector>

#include "system/Win32.h"

// The service control manager behind the interface the service wrapper uses. A unit is a
// service's name in the manager's database.
namespace platform {

namespace {

// A service control manager handle, closed by scope.
class ScHandle {
 public:
  explicit ScHandle(SC_HANDLE h = nullptr) : h_(h) {}
  ScHandle(ScHandle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  ScHandle& operator=(ScHandle&&) = delete;
  ScHandle(const ScHandle&) = delete;
  ~ScHandle() {
    if (h_) CloseServiceHandle(h_);
  }
  SC_HANDLE Get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  SC_HANDLE h_;
};

Result<ScHandle> OpenService(SC_HANDLE manager, const std::string& unit, DWORD access) {
  ScHandle service(OpenServiceW(manager, win32::Wide(unit).c_str(), access));
  if (!service) return win32::LastError("OpenService " + unit);
  return service;
}

// The program of a command line: the quoted or the first word.
std::string ProgramOf(const std::wstring& commandLine) {
  if (!commandLine.empty() && commandLine.front() == L'"') {
    return win32::Narrow(commandLine.substr(1, commandLine.find(L'"', 1) - 1));
  }
  return win32::Narrow(commandLine.substr(0, commandLine.find(L' ')));
}

}  // namespace

struct ServiceManager::Bus {
  ScHandle manager;
};

ServiceManager::ServiceManager(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}
ServiceManager::~ServiceManager() = default;

std::string UnitNameOfService(const std::string& serviceName) {
  return serviceName;
}

bool ServicesAreUnitFiles() {
  return false;
}

bool ServiceManagerRuns() {
  return ScHandle(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)).Get() != nullptr;
}

bool MayManageSystemUnits() {
  return ScHandle(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE)).Get() != nullptr;
}

// Unit files are a systemd notion: services live in the manager's database.
std::string SystemUnitDirectory() {
  return std::string();
}

Result<std::unique_ptr<ServiceManager>> ServiceManager::Connect() {
  auto bus = std::make_unique<Bus>(Bus{ScHandle(OpenSCManagerW(
      nullptr, nullptr,
      SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_ENUMERATE_SERVICE))});
  if (!bus->manager) {
    bus =
        std::make_unique<Bus>(Bus{ScHandle(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT))});
  }
  if (!bus->manager) return win32::LastError("OpenSCManager");
  return std::make_unique<ServiceManager>(std::move(bus));
}

// The manager's states in the words the wrapper reads (those of systemd): running is "active",
// stopped "inactive", the pending states "activating" and "deactivating" with a job pending.
Result<UnitStatus> ServiceManager::Status(const std::string& unit) {
  ScHandle service(
      OpenServiceW(bus_->manager.Get(), win32::Wide(unit).c_str(), SERVICE_QUERY_STATUS));
  if (!service) {
    if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return UnitStatus{};
    return win32::LastError("OpenService " + unit);
  }
  SERVICE_STATUS_PROCESS s{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&s),
                            sizeof s, &needed)) {
    return win32::LastError("QueryServiceStatusEx " + unit);
  }
  UnitStatus status;
  status.known = true;
  switch (s.dwCurrentState) {
    case SERVICE_RUNNING:
      status.activeState = "active";
      status.subState = "running";
      break;
    case SERVICE_START_PENDING:
    case SERVICE_CONTINUE_PENDING:
      status.activeState = "activating";
      status.subState = "start";
      status.jobPending = true;
      break;
    case SERVICE_STOP_PENDING:
    case SERVICE_PAUSE_PENDING:
      status.activeState = "deactivating";
      status.subState = "stop";
      status.jobPending = true;
      break;
    case SERVICE_PAUSED:
      status.activeState = "active";
      status.subState = "paused";
      break;
    default:
      // A service that stopped with an error of its own counts as failed; one never started
      // has that as its exit code.
      status.activeState =
          s.dwWin32ExitCode == NO_ERROR || s.dwWin32ExitCode == ERROR_SERVICE_NEVER_STARTED
              ? "inactive"
              : "failed";
      status.subState = "dead";
      break;
  }
  return status;
}

Result<UnitConfig> ServiceManager::Config(const std::string& unit) {
  Result<ScHandle> service = OpenService(bus_->manager.Get(), unit, SERVICE_QUERY_CONFIG);
  if (!service) return service.error();
  DWORD needed = 0;
  QueryServiceConfigW(service->Get(), nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (needed == 0 || !QueryServiceConfigW(service->Get(), config, needed, &needed)) {
    return win32::LastError("QueryServiceConfig " + unit);
  }
  UnitConfig result;
  if (config->lpBinaryPathName) result.executable = ProgramOf(config->lpBinaryPathName);
  // The manager starts a service in the system folder; the program works in its own.
  if (const std::size_t cut = result.executable.find_last_of("\\/"); cut != std::string::npos)
    result.workingDirectory = result.executable.substr(0, cut);
  // The system account is what root is to systemd.
  const std::wstring account = config->lpServiceStartName ? config->lpServiceStartName : L"";
  if (!account.empty() && _wcsicmp(account.c_str(), L"LocalSystem") != 0) {
    result.user = win32::Narrow(account);
  }
  return result;
}

// The manager reads its database itself: there is nothing to re-read.
Result<void> ServiceManager::Reload() {
  return {};
}

namespace {

Result<void> ChangeStartType(SC_HANDLE manager, const std::string& unit, DWORD startType) {
  Result<ScHandle> service = OpenService(manager, unit, SERVICE_CHANGE_CONFIG);
  if (!service) return service.error();
  if (!ChangeServiceConfigW(service->Get(), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    return win32::LastError("ChangeServiceConfig " + unit);
  }
  return {};
}

}  // namespace

Result<void> ServiceManager::Enable(const std::string& unit) {
  return ChangeStartType(bus_->manager.Get(), unit, SERVICE_AUTO_START);
}

Result<void> ServiceManager::Disable(const std::string& unit) {
  return ChangeStartType(bus_->manager.Get(), unit, SERVICE_DEMAND_START);
}

Result<void> ServiceManager::Create(const std::string& unit, const std::string& displayName,
                                    const std::string& executable, const std::string& account,
                                    const std::string& password, bool autoStart) {
  // Quoted, so that a blank in the path cannot make another program the service's.
  const std::wstring commandLine = L"\"" + win32::Wide(executable) + L"\"";
  const std::wstring user = win32::Wide(account);
  const std::wstring secret = win32::Wide(password);
  ScHandle service(CreateServiceW(
      bus_->manager.Get(), win32::Wide(unit).c_str(), win32::Wide(displayName).c_str(),
      SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
      autoStart ? SERVICE_AUTO_START : SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
      commandLine.c_str(), nullptr, nullptr, nullptr, account.empty() ? nullptr : user.c_str(),
      account.empty() ? nullptr : secret.c_str()));
  if (!service) return win32::LastError("CreateService " + unit);
  return {};
}

Result<void> ServiceManager::Delete(const std::string& unit) {
  Result<ScHandle> service = OpenService(bus_->manager.Get(), unit, DELETE);
  if (!service) return service.error();
  if (!DeleteService(service->Get())) return win32::LastError("DeleteService " + unit);
  return {};
}

Result<void> ServiceManager::Start(const std::string& unit) {
  Result<ScHandle> service = OpenService(bus_->manager.Get(), unit, SERVICE_START);
  if (!service) return service.error();
  if (!StartServiceW(service->Get(), 0, nullptr) &&
      GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
    return win32::LastError("StartService " + unit);
  }
  return {};
}

Result<void> ServiceManager::Stop(const std::string& unit) {
  Result<ScHandle> service = OpenService(bus_->manager.Get(), unit, SERVICE_STOP);
  if (!service) return service.error();
  SERVICE_STATUS status{};
  if (!ControlService(service->Get(), SERVICE_CONTROL_STOP, &status) &&
      GetLastError() != ERROR_SERVICE_NOT_ACTIVE) {
    return win32::LastError("ControlService " + unit);
  }
  return {};
}

// Asked of the manager, not found by trying the dispatcher (which, called from a process the
// manager did not start, fails only after seconds under Wine): the active service whose process
// this is.
std::string UnitOfThisProcess() {
  const ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
  if (!manager) return std::string();
  DWORD needed = 0, count = 0, resume = 0;
  EnumServicesStatusExW(manager.Get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_ACTIVE, nullptr,
                        0, &needed, &count, &resume, nullptr);
  std::vector<BYTE> buffer(needed);
  resume = 0;
  if (needed == 0 ||
      !EnumServicesStatusExW(manager.Get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_ACTIVE,
                             buffer.data(), needed, &needed, &count, &resume, nullptr)) {
    return std::string();
  }
  const auto* services = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (services[i].ServiceStatusProcess.dwProcessId == GetCurrentProcessId()) {
      return win32::Narrow(services[i].lpServiceName);
    }
  }
  return std::string();
}

}  // namespace platform
