// The service wrapper against a real systemd (the harness's private one): installing and removing
// the unit, the failure texts of missing units, missing rights and an unreachable manager, and a
// process that systemd starts as the unit becoming the service.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Fixtures.h"
#include "SystemdSupport.h"
#include "TempDir.h"
#include "Unprivileged.h"
#include "app/Entry.h"
#include "app/ServiceWiring.h"
#include "kernel/Log.h"
#include "service/NTService.h"
#include "service/UnitFile.h"

namespace fs = std::filesystem;

namespace {

const fs::path kUnitFile = "/etc/systemd/system/spoolwatcher.service";
const fs::path kEnabledLink = "/etc/systemd/system/multi-user.target.wants/spoolwatcher.service";

// Everything a wrapper reports, as one text for assertions.
std::string Flags(const C_KNTService& s) {
  return std::string("installed=") + (s.ServiceInstalled ? "1" : "0") +
         " running=" + (s.ServiceRunning ? "1" : "0") + " admin=" + (s.AdminRights ? "1" : "0") +
         " error=" + s.LastErrorText;
}

bool LogHasLine(const fs::path& log, const std::string& text) {
  return FindLine(LogLines(log), text) >= 0;
}

}  // namespace

TEST(ServiceOnSystemd, InstallFindRemoveWithAccountAndNoPassword) {
  REQUIRE_TEST_SYSTEMD();
  const std::string secret = "Pw-Secret-4711";
  TempDir folder;
  // Blanks, specifiers and variables in the path reach systemd literally.
  const fs::path exeFolder = folder / "Spool Watch 100%n $HOME";
  const std::string exe = (exeFolder / "spoolwatcher").string();
  fs::create_directories(exeFolder);
  fs::copy_file("/bin/true", exe);
  // The account writes the service's folder.
  ASSERT_EQ(0, RunTool({"chown", "daemon:", exeFolder.string()}));
  fs::permissions(folder.Path(), fs::perms::others_exec, fs::perm_options::add);
  C_KLog log((folder / "Spoolwatcher.log").string());

  C_KNTService setup("Spoolwatcher", nullptr, nullptr, true);
  ASSERT_TRUE(setup.NtPlatform);
  EXPECT_TRUE(setup.AdminRights);
  ASSERT_FALSE(setup.ServiceInstalled) << "a unit was left behind";
  LogForService logForService(log);
  setup.Log = &logForService;
  setup.ServiceExePath = exe;
  setup.ServiceAccount = AccountFromSetupField("daemon");
  setup.ServicePassword = secret;
  ASSERT_TRUE(setup.Install()) << setup.LastErrorText;
  EXPECT_TRUE(setup.ServiceInstalled);
  EXPECT_EQ("", setup.LastErrorText);
  EXPECT_EQ("", setup.ServicePassword);
  EXPECT_TRUE(LogHasLine(folder / "Spoolwatcher.log", "Service successfully installed"));

  const std::string unit = ReadFileBytes(kUnitFile);
  EXPECT_NE(std::string::npos, unit.find("\nType=notify\n")) << unit;
  std::string workingDirectory;
  RunTool({"systemctl", "show", "--property=WorkingDirectory", "--value", "spoolwatcher.service"},
          &workingDirectory);
  EXPECT_EQ(exeFolder.string() + "\n", workingDirectory);
  EXPECT_NE(std::string::npos, unit.find("\nUser=daemon\n")) << unit;
  EXPECT_EQ(std::string::npos, unit.find(secret));
  EXPECT_TRUE(fs::is_symlink(kEnabledLink)) << "AutoStart enables the unit";

  // A process started now, from anywhere, finds the installed service and works in its folder;
  // systemd did not start it, so it does not become the service.
  {
    C_KNTService found("Spoolwatcher", nullptr, nullptr, true);
    EXPECT_EQ("installed=1 running=0 admin=1 error=", Flags(found));
    EXPECT_EQ(exe, found.ServiceExePath);
    EXPECT_EQ("daemon", found.ServiceAccount);
    EXPECT_EQ(exeFolder.string() + "/", InstalledServiceDirectory(found));
    C_Kernel kernel(InstalledServiceDirectory(found));
    MessageRecorder messages;
    messages.Attach(kernel);
    EXPECT_EQ(Role::DesktopServiceSetup, DecideRole(kernel, found));
    EXPECT_EQ(
        (std::vector<std::string>{"Loading program ....",
                                  "Spoolwatch started as desktop application for service setup"}),
        messages.Texts());
    EXPECT_EQ("StartServiceCtrlDispatcher was not possible", found.LastErrorText);
  }

  // The unit exists: a second installation updates it, here to the system account. Root's service
  // does not run from a folder the account could change; given back to root, it does.
  setup.ServiceAccount.clear();
  struct stat owned {};
  ASSERT_EQ(0, stat(exeFolder.c_str(), &owned));
  EXPECT_FALSE(setup.Install());
  EXPECT_EQ(
      "Could not create service! (the service would run a program that others could "
      "change: " +
          exeFolder.string() + " belongs to user " + std::to_string(owned.st_uid) +
          ", who could change it)",
      setup.LastErrorText);
  ASSERT_EQ(0, RunTool({"chown", "root:", exeFolder.string()}));
  ASSERT_TRUE(setup.Install()) << setup.LastErrorText;
  EXPECT_EQ(std::string::npos, ReadFileBytes(kUnitFile).find("User="));

  ASSERT_TRUE(setup.Remove()) << setup.LastErrorText;
  EXPECT_FALSE(setup.ServiceInstalled);
  EXPECT_FALSE(fs::exists(kUnitFile));
  EXPECT_FALSE(fs::is_symlink(kEnabledLink));
  EXPECT_TRUE(LogHasLine(folder / "Spoolwatcher.log", "Service successfully deleted"));
  EXPECT_EQ("installed=0 running=0 admin=1 error=",
            Flags(C_KNTService("Spoolwatcher", nullptr, nullptr, true)));

  // Removing again: there is nothing to open.
  EXPECT_FALSE(setup.Remove());
  EXPECT_EQ("Could not open service to delete", setup.LastErrorText);
  EXPECT_TRUE(LogHasLine(folder / "Spoolwatcher.log", "Could not open service to delete"));

  // Installed on demand: not enabled; under the system account: no User=.
  C_KNTService onDemand("Spoolwatcher", nullptr, nullptr, false);
  onDemand.ServiceExePath = exe;
  ASSERT_TRUE(onDemand.Install()) << onDemand.LastErrorText;
  EXPECT_FALSE(fs::is_symlink(kEnabledLink));
  EXPECT_EQ(std::string::npos, ReadFileBytes(kUnitFile).find("User="));
  ASSERT_TRUE(onDemand.Remove()) << onDemand.LastErrorText;

  for (const std::string& line : LogLines(folder / "Spoolwatcher.log")) {
    EXPECT_EQ(std::string::npos, line.find(secret)) << line;
  }
}

TEST(ServiceOnSystemd, FailureTextsOfMissingUnitAndUnreachableManager) {
  REQUIRE_TEST_SYSTEMD();
  TempDir folder;
  C_KLog log((folder / "Spoolwatcher.log").string());
  C_KNTService service("Spoolwatcher", nullptr, nullptr, true);
  ASSERT_FALSE(service.ServiceInstalled) << "a unit was left behind";
  LogForService logForService(log);
  service.Log = &logForService;

  service.LastErrorText = "earlier text";
  EXPECT_FALSE(service.Start());
  EXPECT_EQ("earlier text", service.LastErrorText);  // a missing unit leaves the text as it was
  EXPECT_FALSE(service.Stop());
  EXPECT_EQ("Could not stop service !", service.LastErrorText);
  EXPECT_FALSE(service.Remove());
  EXPECT_EQ("Could not open service to delete", service.LastErrorText);
  EXPECT_FALSE(service.ServiceInstalled);

  // A path that a unit file cannot hold faithfully installs nothing.
  service.ServiceExePath = folder.Path().string() + "/x\nExecStartPre=/bin/true/spoolwatcher";
  EXPECT_FALSE(service.Install());
  EXPECT_EQ(0u, service.LastErrorText.rfind("Could not create service! (", 0))
      << service.LastErrorText;
  EXPECT_FALSE(fs::exists(kUnitFile));
  EXPECT_GE(FindLine(LogLines(folder / "Spoolwatcher.log"),
                     "ERROR the executable path holds a control character"),
            0);

  // A unit that could not run is refused at once, with the reason, instead of failing at start.
  const fs::path plain = folder / "plain-file";
  fs::create_directories(folder / "a-folder");
  { std::ofstream(plain) << "#!/bin/sh\n"; }
  // Programs others could change: whoever may write them, their folder or a folder above
  // without the sticky bit would run code as root.
  const fs::path real = fs::canonical(folder.Path());
  const auto program = [](const fs::path& at, fs::perms folderMode, fs::perms mode) {
    fs::create_directories(at.parent_path());
    fs::copy_file("/bin/true", at, fs::copy_options::overwrite_existing);
    fs::permissions(at, mode);
    fs::permissions(at.parent_path(), folderMode);
    return at.string();
  };
  const std::string open =
      program(real / "open-exe" / "spoolwatcher", fs::perms(0755), fs::perms(0777));
  const std::string foreign =
      program(real / "foreign-exe" / "spoolwatcher", fs::perms(0755), fs::perms(0755));
  ASSERT_EQ(0, chown(foreign.c_str(), 65534, 65534));
  const std::string openFolder =
      program(real / "open-folder" / "spoolwatcher", fs::perms(0777), fs::perms(0755));
  const std::string openAbove =
      program(real / "open-above" / "app" / "spoolwatcher", fs::perms(0755), fs::perms(0755));
  fs::permissions(real / "open-above", fs::perms(0777));
  const std::string changeable = "the service would run a program that others could change: ";
  struct Refused {
    std::string exe;
    std::string account;
    std::string reason;
  };
  const Refused refused[] = {
      {(folder / "missing").string(), "",
       "the program " + (folder / "missing").string() + " is no executable file"},
      {(folder / "a-folder").string(), "",
       "the program " + (folder / "a-folder").string() + " is no executable file"},
      {plain.string(), "", "the program " + plain.string() + " is no executable file"},
      {"/bin/true", ".\\nosuchuser4711",
       "the account nosuchuser4711 does not exist on this computer"},
      {open, "", changeable + open + " may be written by other users"},
      {foreign, "", changeable + foreign + " belongs to user 65534, who could change it"},
      {openFolder, "",
       changeable + (real / "open-folder").string() + " may be written by other users"},
      {openAbove, "",
       changeable + (real / "open-above").string() + " may be written by other users"},
  };
  for (const Refused& r : refused) {
    service.ServiceExePath = r.exe;
    service.ServiceAccount = r.account;
    EXPECT_FALSE(service.Install()) << r.exe;
    EXPECT_EQ("Could not create service! (" + r.reason + ")", service.LastErrorText);
    EXPECT_GE(FindLine(LogLines(folder / "Spoolwatcher.log"), "ERROR " + r.reason), 0) << r.reason;
    EXPECT_FALSE(fs::exists(kUnitFile));
    EXPECT_FALSE(service.ServiceInstalled);
  }
  service.ServiceAccount.clear();

  // No system bus to reach the manager through.
  const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  std::string saved = previous ? previous : "";
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(), 1);
  C_KNTService cut("Spoolwatcher", nullptr, nullptr, true);
  cut.Log = &logForService;
  EXPECT_EQ("installed=0 running=0 admin=1 error=ERROR Could not open SCManager!", Flags(cut));
  EXPECT_FALSE(cut.Start());
  EXPECT_EQ("Could not open SCManager!", cut.LastErrorText);
  EXPECT_FALSE(cut.Stop());
  EXPECT_EQ("Could not open SCManager!", cut.LastErrorText);
  EXPECT_FALSE(cut.Install());
  EXPECT_EQ("Could not open SCManager to create service!", cut.LastErrorText);
  EXPECT_FALSE(cut.Remove());
  EXPECT_EQ("Could not open SCManager to delete!", cut.LastErrorText);
  if (previous) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
  } else {
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
  const auto lines = LogLines(folder / "Spoolwatcher.log");
  EXPECT_GE(FindLine(lines, "Could not open SCManager to create service!"), 0);
  EXPECT_GE(FindLine(lines, "Could not open SCManager to delete!"), 0);
}

TEST(ServiceOnSystemd, WithoutRightsNothingChanges) {
  REQUIRE_TEST_SYSTEMD();
  // An installed, stopped unit and a running one, as root.
  C_KNTService idler("Idler", nullptr, nullptr, false);
  idler.ServiceExePath = "/bin/true";
  ASSERT_TRUE(idler.Install()) << idler.LastErrorText;
  ASSERT_EQ(0, RunTool({"systemd-run", "--quiet", "--unit=sleeper.service", "sleep", "300"}));
  ASSERT_EQ("active", UnitActiveState("sleeper.service"));

  std::vector<std::string> texts = AsNobody([] {
    std::vector<std::string> out;
    C_KNTService stopped("Idler", nullptr, nullptr, true);
    out.push_back(Flags(stopped));
    out.push_back(stopped.Install() ? "installed" : stopped.LastErrorText);
    out.push_back(stopped.Remove() ? "removed" : stopped.LastErrorText);
    out.push_back(stopped.Start() ? "started" : stopped.LastErrorText);
    C_KNTService running("Sleeper", nullptr, nullptr, true);
    out.push_back(Flags(running));
    out.push_back(running.Stop() ? "stopped" : running.LastErrorText);
    // Already running: succeeds at once, without the start request nobody may send.
    out.push_back(running.Start() ? "started" : running.LastErrorText);
    return out;
  });
  EXPECT_EQ((std::vector<std::string>{
                "installed=1 running=0 admin=0 error=",
                "Could not open SCManager to create service!",
                "Could not open SCManager to delete!",
                "Could not start service!",
                "installed=1 running=1 admin=0 error=",
                "Could not stop service !",
                "started",
            }),
            texts);
  EXPECT_EQ("active", UnitActiveState("sleeper.service"));
  EXPECT_EQ("inactive", UnitActiveState("idler.service"));
  EXPECT_TRUE(fs::exists("/etc/systemd/system/idler.service"));

  // Stopping as root; stopping a stopped service succeeds after the first poll.
  C_KNTService sleeper("Sleeper", nullptr, nullptr, true);
  EXPECT_TRUE(sleeper.Stop()) << sleeper.LastErrorText;
  EXPECT_FALSE(sleeper.ServiceRunning);
  EXPECT_TRUE(idler.Stop()) << idler.LastErrorText;
  EXPECT_TRUE(idler.Remove()) << idler.LastErrorText;
}

TEST(ServiceOnSystemd, StartEndsWhenTheServiceCannotGetUp) {
  REQUIRE_TEST_SYSTEMD();
  // A service that ends before it reports itself running can never reach the running state.
  C_KNTService failing("Spoolwatcher", nullptr, nullptr, false);
  failing.ServiceExePath = "/bin/false";
  ASSERT_TRUE(failing.Install()) << failing.LastErrorText;
  EXPECT_FALSE(failing.Start());
  EXPECT_EQ("Could not start service!", failing.LastErrorText);
  EXPECT_TRUE(failing.Remove()) << failing.LastErrorText;
  RunTool({"systemctl", "reset-failed", "spoolwatcher.service"});
}

// --- A process that systemd starts as the unit ---------------------------------------------------
// The test program starts itself as the transient unit "spoolwatcher.service"; in there the
// UnitProcess test runs the entry's role decision and the wrapper's dispatch. The environment
// variable SPOOLWATCH_AS_UNIT names the folder for its log.

TEST(UnitProcess, BecomesTheServiceAndTurnsSignalsIntoControls) {
  const char* folderText = std::getenv("SPOOLWATCH_AS_UNIT");
  if (folderText == nullptr) GTEST_SKIP() << "runs only as the unit that another test starts";
  const fs::path folder = folderText;
  C_KLog log((folder / "Spoolwatcher.log").string());
  C_Kernel kernel(folder.string() + "/");
  MessageRecorder messages;
  messages.Attach(kernel);

  C_KNTService* self = nullptr;
  bool stopSeen = false;
  bool repeatedStopSeen = false;
  bool flagsInMain = false;
  C_KNTService service(
      "Spoolwatcher",
      [&] {
        flagsInMain = self->DispatcherStarted && !self->ServiceRunning;
        if (!self->Register()) return;
        stopSeen = self->StopEvent.Wait(std::chrono::seconds(30));
        // Further stop requests arrive meanwhile; the handler must not act on them.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        repeatedStopSeen = self->StopEvent.TryTake();
        self->CheckPoint = 1;
        self->ReportStatus(C_KNTService::kStopPending, 1, 25000, C_KNTService::kAcceptStop, 0);
        self->ReportStatus(C_KNTService::kStopped, 0, 0, C_KNTService::kAcceptStop, 0);
      },
      [&](uint32_t code) { self->HandleControl(code); }, true);
  self = &service;
  LogForService logForService(log);
  service.Log = &logForService;
  ServiceForKernel serviceForKernel(service);
  kernel.AttachService(&serviceForKernel);

  EXPECT_EQ("installed=1 running=0 admin=1 error=", Flags(service));
  EXPECT_EQ(ThisExecutable(), service.ServiceExePath);
  EXPECT_EQ(Role::Service, DecideRole(kernel, service));
  EXPECT_EQ(std::vector<std::string>{"Loading program ...."}, messages.Texts());
  EXPECT_TRUE(flagsInMain);
  EXPECT_TRUE(service.ServiceRunning);
  EXPECT_FALSE(service.DispatcherStarted);
  EXPECT_TRUE(stopSeen);
  EXPECT_FALSE(repeatedStopSeen);
  EXPECT_EQ(C_KNTService::kControlStop, service.LastControl);
  EXPECT_EQ(C_KNTService::kStopped, service.CurrentState);
  EXPECT_GE(FindLine(LogLines(folder / "Spoolwatcher.log"), "... service is running"), 0);
}

TEST(ServiceOnSystemd, ProcessStartedAsTheUnitBecomesTheService) {
  REQUIRE_TEST_SYSTEMD();
  TempDir folder;
  const std::string output = (folder / "unit-output.txt").string();
  std::vector<std::string> run = {"systemd-run",
                                  "--quiet",
                                  "--unit=spoolwatcher.service",
                                  "--property=Type=notify",
                                  "--property=StandardOutput=append:" + output,
                                  "--property=StandardError=append:" + output,
                                  "--setenv=SPOOLWATCH_AS_UNIT=" + folder.Path().string()};
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    run.push_back(std::string("--setenv=ASAN_OPTIONS=") + asan);
  run.push_back(ThisExecutable());
  run.push_back("--gtest_filter=UnitProcess.*");
  // systemd-run returns once the unit has reported itself running.
  std::string said;
  ASSERT_EQ(0, RunTool(run, &said)) << said;
  EXPECT_EQ("active", UnitActiveState("spoolwatcher.service"));
  EXPECT_TRUE(
      WaitUntil([&] { return LogHasLine(folder / "Spoolwatcher.log", "... service is running"); }));
  {
    C_KNTService desktop("Spoolwatcher", nullptr, nullptr, true);
    EXPECT_EQ("installed=1 running=1 admin=1 error=", Flags(desktop));
    C_Kernel kernel(InstalledServiceDirectory(desktop));
    MessageRecorder messages;
    messages.Attach(kernel);
    EXPECT_EQ(Role::DesktopServiceSetup, DecideRole(kernel, desktop));
    EXPECT_EQ(
        std::vector<std::string>{"Spoolwatch started as desktop application for service setup"},
        messages.Texts());
  }

  // Two stop requests straight after each other, then the manager's own through Stop.
  EXPECT_EQ(0, RunTool({"systemctl", "kill", "--kill-who=main", "--signal=TERM",
                        "spoolwatcher.service"}));
  // The second lands while the unit's process still looks for a repeated stop (1.5 s); it
  // proves nothing once that process has ended, so its outcome is not checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  RunTool({"systemctl", "kill", "--kill-who=main", "--signal=TERM", "spoolwatcher.service"});
  C_KNTService setup("Spoolwatcher", nullptr, nullptr, true);
  setup.ServiceRunning = true;
  EXPECT_TRUE(setup.Stop()) << setup.LastErrorText;
  EXPECT_FALSE(setup.ServiceRunning);
  // A unit process that failed its checks leaves the unit failed.
  EXPECT_EQ("inactive", UnitActiveState("spoolwatcher.service"));
  std::string report = fs::exists(output) ? ReadFileBytes(output) : "";
  EXPECT_NE(std::string::npos, report.find("[  PASSED  ] 1 test")) << report;
  RunTool({"systemctl", "reset-failed", "spoolwatcher.service"});
}
