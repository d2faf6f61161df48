// The service control manager through the platform interface, with a real service (ServiceProbe)
// installed, started, stopped and removed.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "HolderProcess.h"
#include "platform/Files.h"
#include "platform/ServiceManager.h"
#include "platform/Text.h"

namespace {

// The service installed for one test and removed after it, however the test ends.
class InstalledService {
 public:
  InstalledService(const std::wstring& name, const std::wstring& commandLine) : name_(name) {
    // Opening the manager or creating the service can fail; either way `service_` stays null, so
    // `Installed()` reports false and the test prints `GetLastError()` from that failure.
    manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager_) return;
    service_ = CreateServiceW(manager_, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                              SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                              commandLine.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  // Stops the service first, ignoring the result since it may not be running, then deletes it
  // through `Remove()`, so a test that fails midway still leaves no service behind.
  ~InstalledService() {
    if (service_) {
      SERVICE_STATUS status{};
      ControlService(service_, SERVICE_CONTROL_STOP, &status);
      Remove();
    }
    if (manager_) CloseServiceHandle(manager_);
  }
  bool Installed() const { return service_ != nullptr; }
  DWORD StartType() const {
    DWORD needed = 0;
    // Two-call size query: this call, with no buffer, only reports in `needed` how many bytes the
    // configuration takes, and the buffer is then sized to match.
    QueryServiceConfigW(service_, nullptr, 0, &needed);
    std::string buffer(needed, '\0');
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    // Yields 0 when the second query fails, so a failed read compares unequal to any start type
    // the test expects.
    return QueryServiceConfigW(service_, config, needed, &needed) ? config->dwStartType : 0;
  }
  // Nulling `service_` makes a second call, or the destructor, skip the delete and close.
  void Remove() {
    if (!service_) return;
    DeleteService(service_);
    CloseServiceHandle(service_);
    service_ = nullptr;
  }

 private:
  std::wstring name_;
  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
};

// Asks for the service's status until it is in `state`; the last status read.
platform::UnitStatus AwaitState(platform::ServiceManager& manager, const std::string& unit,
                                const std::string& state) {
  platform::UnitStatus status;
  // Polls every 50 ms for up to 60 s; a failed read keeps the previous status, and the last status
  // is returned even if `state` never came, so the caller's assertion shows what was reached.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    const auto read = manager.Status(unit);
    if (read) status = *read;
    if (status.activeState == state) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return status;
}

}  // namespace

TEST(WindowsServiceManager, ProgramOutsideAServiceIsNone) {
  EXPECT_TRUE(platform::ServiceManagerRuns());
  EXPECT_EQ(platform::UnitOfThisProcess(), "");
  EXPECT_FALSE(platform::NotifyServiceManager("READY=1"))
      << "a process no manager started reported a state";
}

TEST(WindowsServiceManager, InstalledServiceStartsStopsThroughTheDispatcherAndGoes) {
  // The process id keeps concurrent runs apart, e.g. pid 4120 gives "SpoolwatchTest4120".
  const std::string unit = "SpoolwatchTest" + std::to_string(GetCurrentProcessId());
  const std::wstring probe = BesideThisProgram(WideOf(WIN32_SERVICE_PROBE_EXE));
  const std::filesystem::path report =
      std::filesystem::temp_directory_path() / ("spoolwatch-service-" + unit + ".txt");
  // A stale report from an earlier run would otherwise make the content check below pass or fail
  // for the wrong reason.
  std::filesystem::remove(report);
  // Both paths are quoted so spaces in them survive as single arguments; the probe writes its
  // report to the second one.
  InstalledService installed(WideOf(unit), L"\"" + probe + L"\" \"" + report.wstring() + L"\"");
  ASSERT_TRUE(installed.Installed()) << "CreateService failed: " << GetLastError();

  auto connected = platform::ServiceManager::Connect();
  ASSERT_TRUE(connected) << connected.error().text;
  platform::ServiceManager& manager = **connected;
  auto status = manager.Status(unit);
  ASSERT_TRUE(status) << status.error().text;
  EXPECT_TRUE(status->known);
  EXPECT_EQ(status->activeState, "inactive");
  const auto config = manager.Config(unit);
  ASSERT_TRUE(config) << config.error().text;
  // Widens each `wchar_t` to a `char16_t`, which matches because `wchar_t` is 16-bit on Windows.
  EXPECT_EQ(config->executable, platform::Utf16ToUtf8(std::u16string(probe.begin(), probe.end())));
  EXPECT_EQ(config->user, "") << "the system account is not the superuser's";

  // `StartType()` reads the configuration straight from the service control manager, checking that
  // `Enable` and `Disable` switch it between auto and demand start.
  ASSERT_TRUE(manager.Enable(unit));
  EXPECT_EQ(installed.StartType(), static_cast<DWORD>(SERVICE_AUTO_START));
  ASSERT_TRUE(manager.Disable(unit));
  EXPECT_EQ(installed.StartType(), static_cast<DWORD>(SERVICE_DEMAND_START));

  const auto started = manager.Start(unit);
  ASSERT_TRUE(started) << started.error().text;
  // `Start` can return before the service runs, so its state is polled until "active".
  const platform::UnitStatus running = AwaitState(manager, unit, "active");
  ASSERT_EQ(running.activeState, "active");
  EXPECT_EQ(running.subState, "running");
  EXPECT_FALSE(running.jobPending);

  const auto stopped = manager.Stop(unit);
  ASSERT_TRUE(stopped) << stopped.error().text;
  EXPECT_EQ(AwaitState(manager, unit, "inactive").activeState, "inactive");
  const std::string reportPath = platform::Utf16ToUtf8(report.u16string());
  // The probe records its unit name, the ready report and the stop request, one per line.
  EXPECT_EQ(platform::ReadWholeFile(reportPath).value_or("(no report)"),
            "unit=" + unit + "\nready=1\nstop=1\n");
  std::filesystem::remove(report);

  // A removed service goes once its process has ended too (an unknown one has no state).
  installed.Remove();
  // Waiting for the empty state lets the removal finish once the probe's process has ended.
  EXPECT_FALSE(AwaitState(manager, unit, "").known) << "a removed service is still known";
  const auto gone = manager.Start(unit);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().systemCode, ERROR_SERVICE_DOES_NOT_EXIST);
}
