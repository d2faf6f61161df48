/*
 * Drives the system service manager over the system bus with sd-bus, and lets a service talk back
 * to it. Connect opens one connection, which the ServiceManager owns through Bus and every method
 * shares. Status and Config first turn a unit name into an object path with LoadUnit, then read
 * that object's properties one at a time and stop at the first failure. Reload, Enable, Disable,
 * Start and Stop each make one manager call through CallManager, and Create and Delete always
 * refuse.
 */
#include "platform/ServiceManager.h"

#include <algorithm>
#include <cctype>

#include <pthread.h>
#include <signal.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>
#include <systemd/sd-login.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {

namespace {

// These are the bus name, object path and interfaces of the manager's D-Bus API. Every unit's
// state is read through kUnit, and service settings through kService.
constexpr const char* kDestination = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManager = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnit = "org.freedesktop.systemd1.Unit";
constexpr const char* kService = "org.freedesktop.systemd1.Service";

struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// Strings that sd-bus and sd-login hand out are malloc'ed and belong to the caller, so they are
// released with free.
struct FreeText {
  void operator()(char* p) const { std::free(p); }
};
using Text = std::unique_ptr<char, FreeText>;

// An sd-bus error that frees itself.
struct BusError {
  // It starts empty, as sd-bus requires. Copies are deleted so that the name and message it may
  // hold are freed only once.
  sd_bus_error error = SD_BUS_ERROR_NULL;
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error); }
  sd_bus_error* get() { return &error; }
};

}  // namespace

struct ServiceManager::Bus {
  sd_bus* bus = nullptr;
  ~Bus() {
    if (bus) sd_bus_flush_close_unref(bus);
  }
};

// Lower-cases the name and adds the unit suffix, so "Spooler" becomes "spooler.service".
std::string UnitNameOfService(const std::string& serviceName) {
  std::string name = serviceName;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name + ".service";
}

bool ServicesAreUnitFiles() {
  return true;
}

bool ServiceManagerRuns() {
  return sd_booted() > 0;
}

bool MayManageSystemUnits() {
  return geteuid() == 0;
}

std::string UnitOfThisProcess() {
  char* unit = nullptr;
  // Pid 0 asks about the calling process. A process outside any unit, or a failed lookup, gives an
  // empty name.
  if (sd_pid_get_unit(0, &unit) < 0 || unit == nullptr) return {};
  Text owned(unit);
  return owned.get();
}

std::string SystemUnitDirectory() {
  return "/etc/systemd/system";
}

Result<std::unique_ptr<ServiceManager>> ServiceManager::Connect() {
  auto bus = std::make_unique<Bus>();
  // sd-bus reports failure as a negative error number, and -r turns it into the positive one that
  // SystemError takes.
  int r = sd_bus_open_system(&bus->bus);
  if (r < 0) {
    // Cleared so that Bus's destructor never releases whatever a failed open left behind.
    bus->bus = nullptr;
    return SystemError(-r);
  }
  return std::make_unique<ServiceManager>(std::move(bus));
}

ServiceManager::ServiceManager(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}

ServiceManager::~ServiceManager() = default;

namespace {

// A failed step: its name and the manager's text, or the system's text of the error number.
Error Failed(int error, const std::string& what, const char* managerText = nullptr) {
  return SystemError(error, what + ": " + (managerText ? managerText : std::strerror(error)));
}

// Calls a method of the manager object.
Result<void> CallManager(sd_bus* bus, const char* method, Message* reply, const char* types, ...) {
  BusError error;
  Message request;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus, &raw, kDestination, kManagerPath, kManager, method);
  if (r < 0) return Failed(-r, method);
  request.reset(raw);
  va_list args;
  va_start(args, types);
  r = sd_bus_message_appendv(request.get(), types, args);
  va_end(args);
  if (r >= 0) {
    sd_bus_message* answer = nullptr;
    // A timeout of 0 takes sd-bus's default. When the manager answers with a failure, its text is
    // left in error.
    r = sd_bus_call(bus, request.get(), 0, error.get(), &answer);
    if (r >= 0 && reply) reply->reset(answer);
    if (r >= 0 && !reply) sd_bus_message_unref(answer);
  }
  // A local failure leaves the message null, so Failed falls back to the error number's own text.
  if (r < 0) return Failed(-r, method, error.error.message);
  return {};
}

// The object path of a unit, loading its unit file when the manager has not yet done so.
Result<std::string> UnitPath(sd_bus* bus, const std::string& unit) {
  Message reply;
  if (Result<void> loaded = CallManager(bus, "LoadUnit", &reply, "s", unit.c_str()); !loaded)
    return loaded.error();
  const char* p = nullptr;
  // The reply carries a single object path ("o"). It is copied into the result while reply still
  // owns the message the pointer points into.
  int r = sd_bus_message_read(reply.get(), "o", &p);
  if (r < 0) return Failed(-r, "LoadUnit");
  return std::string(p);
}

Result<std::string> StringProperty(sd_bus* bus, const std::string& path, const char* interface,
                                   const char* name) {
  BusError error;
  char* text = nullptr;
  int r = sd_bus_get_property_string(bus, kDestination, path.c_str(), interface, name, error.get(),
                                     &text);
  if (r < 0) return Failed(-r, name, error.error.message);
  Text owned(text);
  return std::string(owned.get());
}

}  // namespace

Result<UnitStatus> ServiceManager::Status(const std::string& unit) {
  UnitStatus status;
  const Result<std::string> path = UnitPath(bus_->bus, unit);
  if (!path) return path.error();
  const Result<std::string> loadState = StringProperty(bus_->bus, *path, kUnit, "LoadState");
  if (!loadState) return loadState.error();
  // A LoadState of "not-found" marks an unknown unit, and the remaining properties are still read
  // for it.
  status.known = *loadState != "not-found";
  Result<std::string> activeState = StringProperty(bus_->bus, *path, kUnit, "ActiveState");
  if (!activeState) return activeState.error();
  status.activeState = std::move(*activeState);
  Result<std::string> subState = StringProperty(bus_->bus, *path, kUnit, "SubState");
  if (!subState) return subState.error();
  status.subState = std::move(*subState);
  BusError error;
  sd_bus_message* raw = nullptr;
  // Job is a struct of the queued job's number and object path. Number 0 means no job is queued,
  // so jobPending shows that a change is still under way.
  int r = sd_bus_get_property(bus_->bus, kDestination, path->c_str(), kUnit, "Job", error.get(),
                              &raw, "(uo)");
  if (r < 0) return Failed(-r, "Job");
  Message reply(raw);
  uint32_t job = 0;
  const char* jobPath = nullptr;
  r = sd_bus_message_read(reply.get(), "(uo)", &job, &jobPath);
  if (r < 0) return Failed(-r, "Job");
  status.jobPending = job != 0;
  return status;
}

Result<UnitConfig> ServiceManager::Config(const std::string& unit) {
  UnitConfig config;
  const Result<std::string> path = UnitPath(bus_->bus, unit);
  if (!path) return path.error();
  Result<std::string> user = StringProperty(bus_->bus, *path, kService, "User");
  if (!user) return user.error();
  config.user = std::move(*user);
  Result<std::string> workingDirectory =
      StringProperty(bus_->bus, *path, kService, "WorkingDirectory");
  if (!workingDirectory) return workingDirectory.error();
  // "!" marks a folder that may be missing; "~" (the user's home) names no fixed folder.
  const std::string& named = *workingDirectory;
  // rfind('!', 0) looks only at the start. "!/srv/spool" gives "/srv/spool", while "~", an empty
  // value or a relative name leaves workingDirectory unset.
  const std::size_t from = named.rfind('!', 0) == 0 ? 1 : 0;
  if (named.size() > from && named[from] == '/') config.workingDirectory = named.substr(from);
  BusError error;
  sd_bus_message* raw = nullptr;
  // ExecStart is an array with one struct per command: its path, its arguments, whether a failure
  // is ignored, four timestamps, a process id, and an exit code and status.
  int r = sd_bus_get_property(bus_->bus, kDestination, path->c_str(), kService, "ExecStart",
                              error.get(), &raw, "a(sasbttttuii)");
  if (r < 0) return Failed(-r, "ExecStart");
  Message reply(raw);
  // enter_container returns 0 for an empty array, and the config is then returned without an
  // executable. Only the first command's path is read.
  r = sd_bus_message_enter_container(reply.get(), 'a', "(sasbttttuii)");
  if (r < 0) return Failed(-r, "ExecStart");
  if (r == 0) return config;
  r = sd_bus_message_enter_container(reply.get(), 'r', "sasbttttuii");
  if (r < 0) return Failed(-r, "ExecStart");
  if (r == 0) return config;
  const char* program = nullptr;
  r = sd_bus_message_read(reply.get(), "s", &program);
  if (r < 0) return Failed(-r, "ExecStart");
  config.executable = program ? program : "";
  return config;
}

Result<void> ServiceManager::Reload() {
  return CallManager(bus_->bus, "Reload", nullptr, "");
}

Result<void> ServiceManager::Enable(const std::string& unit) {
  // The arguments are an array of one unit name, then runtime and force, both false.
  return CallManager(bus_->bus, "EnableUnitFiles", nullptr, "asbb", 1, unit.c_str(), 0, 0);
}

Result<void> ServiceManager::Disable(const std::string& unit) {
  return CallManager(bus_->bus, "DisableUnitFiles", nullptr, "asb", 1, unit.c_str(), 0);
}

Result<void> ServiceManager::Start(const std::string& unit) {
  // Mode "replace" lets the new job replace a conflicting job already queued for the unit; Stop
  // uses the same mode.
  return CallManager(bus_->bus, "StartUnit", nullptr, "ss", unit.c_str(), "replace");
}

Result<void> ServiceManager::Stop(const std::string& unit) {
  return CallManager(bus_->bus, "StopUnit", nullptr, "ss", unit.c_str(), "replace");
}

bool NotifyServiceManager(const std::string& state) {
  // sd_notify returns a positive number only when the message was sent. With no notification
  // socket in the environment it returns 0, which gives false.
  return sd_notify(0, state.c_str()) > 0;
}

// Runs work on its own thread and, until work returns, passes SIGTERM and SIGINT to onControl as
// Stop and SIGHUP as Reload. onControl is called on the calling thread.
void RunWithControlSignals(const std::function<void()>& work,
                           const std::function<void(ControlSignal)>& onControl) {
  sigset_t controls;
  sigemptyset(&controls);
  sigaddset(&controls, SIGTERM);
  sigaddset(&controls, SIGINT);
  sigaddset(&controls, SIGHUP);
  // Blocked before the worker starts, so that it inherits the mask and every control signal
  // reaches this thread's wait.
  pthread_sigmask(SIG_BLOCK, &controls, nullptr);
  std::atomic<bool> done{false};
  // The worker takes done and work by reference, and the join below keeps both alive until the
  // worker ends.
  std::thread worker([&] {
    work();
    done = true;
  });
  // Wakes up now and then to notice the end of the work.
  const timespec tick{0, 50 * 1000 * 1000};
  while (!done) {
    // Returns -1 when the tick passes without a signal, which matches no case. The end of work is
    // therefore noticed within about 50 ms.
    int signal = sigtimedwait(&controls, nullptr, &tick);
    if (signal == SIGTERM || signal == SIGINT) onControl(ControlSignal::Stop);
    if (signal == SIGHUP) onControl(ControlSignal::Reload);
  }
  worker.join();
}

// systemd's services are unit files, written by the installer.
Result<void> ServiceManager::Create(const std::string& unit, const std::string&, const std::string&,
                                    const std::string&, const std::string&, bool) {
  return Error{ErrorCode::Other, 0, unit + ": systemd units are files the installer writes"};
}

Result<void> ServiceManager::Delete(const std::string& unit) {
  return Error{ErrorCode::Other, 0, unit + ": systemd units are files the installer removes"};
}

}  // namespace platform
