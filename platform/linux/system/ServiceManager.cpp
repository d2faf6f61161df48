#include "platform/ServiceManager.h"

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

constexpr const char* kDestination = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManager = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnit = "org.freedesktop.systemd1.Unit";
constexpr const char* kService = "org.freedesktop.systemd1.Service";

struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

struct FreeText {
  void operator()(char* p) const { std::free(p); }
};
using Text = std::unique_ptr<char, FreeText>;

// An sd-bus error that frees itself.
struct BusError {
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

bool ServiceManagerRuns() {
  return sd_booted() > 0;
}

bool MayManageSystemUnits() {
  return geteuid() == 0;
}

std::string UnitOfThisProcess() {
  char* unit = nullptr;
  if (sd_pid_get_unit(0, &unit) < 0 || unit == nullptr) return {};
  Text owned(unit);
  return owned.get();
}

std::string SystemUnitDirectory() {
  return "/etc/systemd/system";
}

std::unique_ptr<ServiceManager> ServiceManager::Connect(int* error) {
  auto bus = std::make_unique<Bus>();
  int r = sd_bus_open_system(&bus->bus);
  if (r < 0) {
    bus->bus = nullptr;
    if (error) *error = -r;
    return nullptr;
  }
  if (error) *error = 0;
  return std::make_unique<ServiceManager>(std::move(bus));
}

ServiceManager::ServiceManager(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}

ServiceManager::~ServiceManager() = default;

int ServiceManager::Failed(int error, const char* what) {
  detail_ = std::string(what) + ": " + std::strerror(error);
  return error;
}

namespace {

// Calls a method of the manager object; on failure the error number and the manager's text.
int CallManager(sd_bus* bus, const char* method, std::string& detail, Message* reply,
                const char* types, ...) {
  BusError error;
  Message request;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus, &raw, kDestination, kManagerPath, kManager, method);
  if (r < 0) {
    detail = std::string(method) + ": " + std::strerror(-r);
    return -r;
  }
  request.reset(raw);
  va_list args;
  va_start(args, types);
  r = sd_bus_message_appendv(request.get(), types, args);
  va_end(args);
  if (r >= 0) {
    sd_bus_message* answer = nullptr;
    r = sd_bus_call(bus, request.get(), 0, error.get(), &answer);
    if (r >= 0 && reply) reply->reset(answer);
    if (r >= 0 && !reply) sd_bus_message_unref(answer);
  }
  if (r < 0) {
    detail = std::string(method) + ": " +
             (error.error.message ? error.error.message : std::strerror(-r));
    return -r;
  }
  return 0;
}

// The object path of a unit, loading its unit file when the manager has not yet done so.
int UnitPath(sd_bus* bus, const std::string& unit, std::string& path, std::string& detail) {
  Message reply;
  int r = CallManager(bus, "LoadUnit", detail, &reply, "s", unit.c_str());
  if (r != 0) return r;
  const char* p = nullptr;
  r = sd_bus_message_read(reply.get(), "o", &p);
  if (r < 0) return -r;
  path = p;
  return 0;
}

int StringProperty(sd_bus* bus, const std::string& path, const char* interface, const char* name,
                   std::string& value, std::string& detail) {
  BusError error;
  char* text = nullptr;
  int r = sd_bus_get_property_string(bus, kDestination, path.c_str(), interface, name, error.get(),
                                     &text);
  if (r < 0) {
    detail =
        std::string(name) + ": " + (error.error.message ? error.error.message : std::strerror(-r));
    return -r;
  }
  Text owned(text);
  value = owned.get();
  return 0;
}

}  // namespace

int ServiceManager::Status(const std::string& unit, UnitStatus& status) {
  status = UnitStatus{};
  std::string path;
  if (int r = UnitPath(bus_->bus, unit, path, detail_)) return r;
  std::string loadState;
  if (int r = StringProperty(bus_->bus, path, kUnit, "LoadState", loadState, detail_)) return r;
  status.known = loadState != "not-found";
  if (int r = StringProperty(bus_->bus, path, kUnit, "ActiveState", status.activeState, detail_)) {
    return r;
  }
  BusError error;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_get_property(bus_->bus, kDestination, path.c_str(), kUnit, "Job", error.get(),
                              &raw, "(uo)");
  if (r < 0) return Failed(-r, "Job");
  Message reply(raw);
  uint32_t job = 0;
  const char* jobPath = nullptr;
  r = sd_bus_message_read(reply.get(), "(uo)", &job, &jobPath);
  if (r < 0) return Failed(-r, "Job");
  status.jobPending = job != 0;
  return 0;
}

int ServiceManager::Config(const std::string& unit, UnitConfig& config) {
  config = UnitConfig{};
  std::string path;
  if (int r = UnitPath(bus_->bus, unit, path, detail_)) return r;
  if (int r = StringProperty(bus_->bus, path, kService, "User", config.user, detail_)) return r;
  BusError error;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_get_property(bus_->bus, kDestination, path.c_str(), kService, "ExecStart",
                              error.get(), &raw, "a(sasbttttuii)");
  if (r < 0) return Failed(-r, "ExecStart");
  Message reply(raw);
  r = sd_bus_message_enter_container(reply.get(), 'a', "(sasbttttuii)");
  if (r < 0) return Failed(-r, "ExecStart");
  if (r == 0) return 0;
  r = sd_bus_message_enter_container(reply.get(), 'r', "sasbttttuii");
  if (r <= 0) return r == 0 ? 0 : Failed(-r, "ExecStart");
  const char* program = nullptr;
  r = sd_bus_message_read(reply.get(), "s", &program);
  if (r < 0) return Failed(-r, "ExecStart");
  config.executable = program ? program : "";
  return 0;
}

int ServiceManager::Reload() {
  return CallManager(bus_->bus, "Reload", detail_, nullptr, "");
}

int ServiceManager::Enable(const std::string& unit) {
  return CallManager(bus_->bus, "EnableUnitFiles", detail_, nullptr, "asbb", 1, unit.c_str(), 0, 0);
}

int ServiceManager::Disable(const std::string& unit) {
  return CallManager(bus_->bus, "DisableUnitFiles", detail_, nullptr, "asb", 1, unit.c_str(), 0);
}

int ServiceManager::Start(const std::string& unit) {
  return CallManager(bus_->bus, "StartUnit", detail_, nullptr, "ss", unit.c_str(), "replace");
}

int ServiceManager::Stop(const std::string& unit) {
  return CallManager(bus_->bus, "StopUnit", detail_, nullptr, "ss", unit.c_str(), "replace");
}

bool NotifyServiceManager(const std::string& state) {
  return sd_notify(0, state.c_str()) > 0;
}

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
  std::thread worker([&] {
    work();
    done = true;
  });
  // Wakes up now and then to notice the end of the work.
  const timespec tick{0, 50 * 1000 * 1000};
  while (!done) {
    int signal = sigtimedwait(&controls, nullptr, &tick);
    if (signal == SIGTERM || signal == SIGINT) onControl(ControlSignal::Stop);
    if (signal == SIGHUP) onControl(ControlSignal::Interrogate);
  }
  worker.join();
}

}  // namespace platform
