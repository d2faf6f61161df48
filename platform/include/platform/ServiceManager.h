#pragma once
// The machine's service manager (systemd): whether it runs, the state and configuration of a
// system unit, installing, starting and stopping units, and what a process that the manager
// started as a unit tells it. Unit names are full names such as "spoolwatcher.service"; texts are
// UTF-8.
#include <functional>
#include <memory>
#include <string>

#include "platform/Result.h"

namespace platform {

// The name the service manager knows a service of that name by: systemd's unit name
// ("Spoolwatcher" → "spoolwatcher.service"); on Windows the service's own name.
std::string UnitNameOfService(const std::string& serviceName);

// Whether a service is a unit file that the installer writes and the manager reads (systemd), or
// an entry that the manager itself creates and deletes (ServiceManager::Create, Windows).
bool ServicesAreUnitFiles();

// Whether systemd manages this machine.
bool ServiceManagerRuns();

// Whether this process may install, remove, start and stop system units. systemd grants that to
// root; an unprivileged process would need a policy agent's consent for each request, and unit
// files can only be written by root anyway.
bool MayManageSystemUnits();

// The unit that systemd started this very process as; empty when it started none (a process
// started from a desktop or a shell, or a machine without systemd).
std::string UnitOfThisProcess();

// The folder of the administrator's unit files.
std::string SystemUnitDirectory();

struct UnitStatus {
  bool known = false;       // a unit file exists for the name
  std::string activeState;  // "active", "activating", "deactivating", "inactive", "failed" …
  std::string subState;     // "running", "auto-restart" (failed, to be restarted) …
  bool jobPending = false;  // a start or stop job for the unit is queued or running
};

struct UnitConfig {
  std::string executable;        // the program of the first ExecStart= line
  std::string user;              // User=; empty: root
  std::string workingDirectory;  // WorkingDirectory= when it names a folder; else empty (on
                                 // Windows a service works in its executable's folder)
};

// A connection to systemd over the system bus; closed when it goes out of scope. A failed
// operation's error carries the manager's own explanation of a refusal (or the system's text of
// its error number) after the name of the step that failed.
class ServiceManager {
 public:
  // The connection, or why the system bus cannot be reached.
  static Result<std::unique_ptr<ServiceManager>> Connect();
  ~ServiceManager();
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;

  Result<UnitStatus> Status(const std::string& unit);
  Result<UnitConfig> Config(const std::string& unit);
  // Re-reads every unit file (daemon-reload); returns once the manager has done so.
  Result<void> Reload();
  // Enables the unit to start at boot, or undoes that.
  Result<void> Enable(const std::string& unit);
  Result<void> Disable(const std::string& unit);
  // Where services are the manager's own entries (ServicesAreUnitFiles() false): creates the
  // service `unit` that runs `executable` (UTF-8) under `account` ("" for the system account,
  // with its password), starting at boot when autoStart is set; and deletes one. Elsewhere both
  // fail: the unit file is the installer's.
  Result<void> Create(const std::string& unit, const std::string& displayName,
                      const std::string& executable, const std::string& account,
                      const std::string& password, bool autoStart);
  Result<void> Delete(const std::string& unit);
  // Queue a start or stop job; the unit's state changes afterwards.
  Result<void> Start(const std::string& unit);
  Result<void> Stop(const std::string& unit);

  struct Bus;
  explicit ServiceManager(std::unique_ptr<Bus> bus);

 private:
  std::unique_ptr<Bus> bus_;
};

// Sends a state notification ("READY=1", "STOPPING=1" …) to the manager that started this process
// as a unit; false when no manager awaits notifications or the message could not be sent.
bool NotifyServiceManager(const std::string& state);

// The control requests the manager sends a service process as signals.
enum class ControlSignal {
  Stop,    // SIGTERM, also SIGINT
  Reload,  // SIGHUP: read the configuration again
};

// Runs work on a thread of its own while the calling thread turns the control signals into calls
// of onControl; returns once work has returned. The control signals stay blocked afterwards, so
// that a late stop request cannot cut the process's orderly end short.
void RunWithControlSignals(const std::function<void()>& work,
                           const std::function<void(ControlSignal)>& onControl);

}  // namespace platform
