// The parts of the service wrapper that need no running systemd: the unit file it writes, the
// account rule, the control handler, error texts, the default executable path and the refusal
// to dispatch a process that systemd did not start as the service. The lifecycle against a real
// systemd is in tests/service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "app/Entry.h"
#include "service/NTService.h"
#include "service/UnitFile.h"

namespace {

// Runs f with the current directory set to dir.
template <typename F>
void InDirectory(const std::filesystem::path& dir, F f) {
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  f();
  std::filesystem::current_path(previous);
}

std::string LineOf(const std::string& text, const std::string& key) {
  auto at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "<none>";
  at += key.size() + 2;
  return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

TEST(UnitFile, RunsTheExecutableInItsFolderAsNotifyService) {
  std::string why;
  auto text = ComposeUnitFile({"Spoolwatcher", "/opt/spool watch/spoolwatcher", "", ""}, &why);
  ASSERT_TRUE(text) << why;
  EXPECT_EQ("notify", LineOf(*text, "Type"));
  EXPECT_EQ("\"/opt/spool watch/spoolwatcher\"", LineOf(*text, "ExecStart"));
  EXPECT_EQ("/opt/spool watch", LineOf(*text, "WorkingDirectory"));
  // The folder stays writable under the read-only system folders, blanks and all.
  EXPECT_EQ("\"/opt/spool watch\"", LineOf(*text, "ReadWritePaths"));
  EXPECT_EQ("<none>", LineOf(*text, "StateDirectory"));
  EXPECT_EQ("<none>", LineOf(*text, "User"));
  // Its copies of other people's documents are made for itself alone.
  EXPECT_EQ("0077", LineOf(*text, "UMask"));
  EXPECT_EQ("multi-user.target", LineOf(*text, "WantedBy"));

  text = ComposeUnitFile({"Spoolwatcher", "/spoolwatcher", "printer", ""}, &why);
  ASSERT_TRUE(text) << why;
  EXPECT_EQ("/", LineOf(*text, "WorkingDirectory"));
  EXPECT_EQ("printer", LineOf(*text, "User"));
}

TEST(UnitFile, PackageUnitWorksInItsStateDirectory) {
  std::string why;
  auto text = ComposeUnitFile(
      {"Spoolwatcher", "/usr/bin/spoolwatcher", "spoolwatch", kPackageStateDirectory}, &why);
  ASSERT_TRUE(text) << why;
  EXPECT_EQ("spoolwatch", LineOf(*text, "StateDirectory"));
  EXPECT_EQ("0700", LineOf(*text, "StateDirectoryMode"));
  EXPECT_EQ("/var/lib/spoolwatch", LineOf(*text, "WorkingDirectory"));
  EXPECT_EQ("<none>", LineOf(*text, "ReadWritePaths"));
  EXPECT_EQ("spoolwatch", LineOf(*text, "User"));

  // A state directory is a folder name below /var/lib, nothing that climbs out or adds a line.
  for (const char* refused : {"../etc", "a/b", "x\nUser=root", "%h"}) {
    EXPECT_FALSE(ComposeUnitFile({"Spoolwatcher", "/usr/bin/spoolwatcher", "", refused}, &why))
        << refused;
  }
}

TEST(UnitFile, KeepsRunningAndReloadsAndPullsInCups) {
  std::string why;
  for (const char* state : {"", kPackageStateDirectory}) {
    auto text = ComposeUnitFile({"Spoolwatcher", "/usr/bin/spoolwatcher", "", state}, &why);
    ASSERT_TRUE(text) << why;
    EXPECT_EQ("on-failure", LineOf(*text, "Restart")) << state;
    EXPECT_EQ("/bin/kill -HUP $MAINPID", LineOf(*text, "ExecReload")) << state;
    EXPECT_EQ("cups.service", LineOf(*text, "Wants")) << state;
    EXPECT_EQ("cups.service", LineOf(*text, "After")) << state;
    // The hardening that leaves hot folders anywhere but the system's own folders usable.
    EXPECT_EQ("full", LineOf(*text, "ProtectSystem")) << state;
    EXPECT_EQ("yes", LineOf(*text, "NoNewPrivileges")) << state;
    EXPECT_EQ("", LineOf(*text, "CapabilityBoundingSet")) << state;
    EXPECT_EQ("<none>", LineOf(*text, "PrivateTmp")) << state;
    EXPECT_EQ("<none>", LineOf(*text, "ProtectHome")) << state;
    EXPECT_EQ("<none>", LineOf(*text, "PrivateNetwork")) << state;
  }
}

TEST(UnitFile, PathsCannotExpandOrInjectSettings) {
  std::string why;
  // Specifiers and variables stay literal.
  auto text = ComposeUnitFile({"Spool%n", "/srv/a b%i$HOME/spoolwatcher", "", ""}, &why);
  ASSERT_TRUE(text) << why;
  EXPECT_EQ("\"/srv/a b%%i$HOME/spoolwatcher\"", LineOf(*text, "ExecStart"));
  EXPECT_EQ("/srv/a b%%i$HOME", LineOf(*text, "WorkingDirectory"));
  EXPECT_EQ("\"/srv/a b%%i$HOME\"", LineOf(*text, "ReadWritePaths"));
  EXPECT_EQ("Spool%%n", LineOf(*text, "Description"));

  struct Refused {
    const char* executable;
    const char* user;
  };
  const Refused refused[] = {
      {"spoolwatcher", ""},                               // not absolute
      {"/srv/x\nExecStartPre=/bin/rm/spoolwatcher", ""},  // a line of its own
      {"/srv/x\r/spoolwatcher", ""},
      {"/srv/folder /spoolwatcher", ""},  // systemd would trim the folder's blank
      {"/srv/a\"b/spoolwatcher", ""},     // systemd refuses quotes and backslashes
      {"/srv/a'b/spoolwatcher", ""},
      {"/srv/a\\b/spoolwatcher", ""},
      {"/srv/spoolwatcher", "root\nExecStartPre=/bin/sh"},
      {"/srv/spoolwatcher", "DOMAIN\\user"},
      {"/srv/spoolwatcher", "-rf"},
      {"/srv/spoolwatcher", "%n"},
  };
  for (const Refused& r : refused) {
    why.clear();
    EXPECT_FALSE(ComposeUnitFile({"Spoolwatcher", r.executable, r.user, ""}, &why))
        << r.executable << " / " << r.user;
    EXPECT_FALSE(why.empty());
  }
}

TEST(UnitFile, AccountRule) {
  EXPECT_EQ(".\\printer", AccountFromSetupField("printer"));
  EXPECT_EQ(".\\printer", AccountFromSetupField(".\\printer"));
  EXPECT_EQ(".\\abc", AccountFromSetupField("abc"));
  EXPECT_EQ("", AccountFromSetupField("ab"));  // two characters or fewer: the system account
  EXPECT_EQ("", AccountFromSetupField(""));

  EXPECT_EQ("printer", UnitUserOf(".\\printer"));
  EXPECT_EQ("printer", UnitUserOf("printer"));  // as read back from an installed unit
  EXPECT_EQ("", UnitUserOf(""));
  EXPECT_EQ("spoolwatcher.service", UnitNameOf("Spoolwatcher"));
}

TEST(ServiceWrapper, ControlHandlerTable) {
  C_KNTService service("Spoolwatcher", nullptr, nullptr, true);
  EXPECT_EQ(0u, service.LastControl);

  service.HandleControl(C_KNTService::kControlStop);
  EXPECT_EQ(C_KNTService::kControlStop, service.LastControl);
  EXPECT_TRUE(service.StopEvent.TryTake());
  // A second stop while the first is handled is ignored: the event stays taken.
  service.HandleControl(C_KNTService::kControlStop);
  EXPECT_FALSE(service.StopEvent.TryTake());

  // Pause and continue signal their own events and nothing else.
  service.HandleControl(C_KNTService::kControlPause);
  EXPECT_TRUE(service.PauseEvent.TryTake());
  EXPECT_FALSE(service.StopEvent.TryTake());
  EXPECT_FALSE(service.ContinueEvent.TryTake());
  service.HandleControl(C_KNTService::kControlContinue);
  EXPECT_EQ(C_KNTService::kControlContinue, service.LastControl);
  EXPECT_TRUE(service.ContinueEvent.TryTake());
  EXPECT_FALSE(service.PauseEvent.TryTake());
  EXPECT_FALSE(service.ServiceRunning);

  // Another code (interrogate) re-reports the current state and is not remembered, so a stop
  // after it is acted on.
  service.CurrentState = C_KNTService::kRunning;
  service.HandleControl(C_KNTService::kControlInterrogate);
  EXPECT_EQ(C_KNTService::kControlContinue, service.LastControl);
  EXPECT_EQ(C_KNTService::kRunning, service.CurrentState);
  service.HandleControl(C_KNTService::kControlStop);
  EXPECT_TRUE(service.StopEvent.TryTake());

  // A reload (SIGHUP) raises its request each time and touches neither the stop nor the last
  // control.
  service.LastControl = 0;
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(service.ReloadRequested);
    service.HandleControl(C_KNTService::kControlParamChange);
    EXPECT_TRUE(service.ReloadRequested.exchange(false));
  }
  EXPECT_EQ(0u, service.LastControl);
  EXPECT_FALSE(service.StopEvent.TryTake());
}

TEST(ServiceWrapper, FormatErrorTakesTheSystemText) {
  C_KNTService service("Spoolwatcher", nullptr, nullptr, true);
  service.FormatError("QueryServiceConfig", ENOENT);
  EXPECT_EQ("ERROR 2 in QueryServiceConfig: No such file or directory", service.LastErrorText);
  service.FormatError(std::string(600, 'x'), EACCES);
  EXPECT_EQ(511u, service.LastErrorText.size());
  EXPECT_EQ(0u, service.LastErrorText.rfind("ERROR 13 in xxx", 0));
}

TEST(ServiceWrapper, DefaultExecutablePathIsInTheCurrentDirectory) {
  TempDir dir;
  InDirectory(dir.Path(), [&] {
    C_KNTService service("Spoolwatcher", nullptr, nullptr, true);
    if (service.ServiceInstalled) GTEST_SKIP() << "a Spoolwatcher unit is installed here";
    EXPECT_EQ(dir.AppDirectory() + "spoolwatcher", service.ServiceExePath);
    EXPECT_EQ("Spoolwatcher", service.ServiceName);
    EXPECT_EQ("Spoolwatcher", service.DisplayName);
    EXPECT_EQ(1u, service.CheckPoint);
    EXPECT_TRUE(service.AutoStart);
  });
  // At the root: no doubled separator.
  InDirectory("/", [&] {
    C_KNTService service("Spoolwatcher", nullptr, nullptr, false);
    if (service.ServiceInstalled) GTEST_SKIP() << "a Spoolwatcher unit is installed here";
    EXPECT_EQ("/spoolwatcher", service.ServiceExePath);
    EXPECT_FALSE(service.AutoStart);
  });
}

TEST(ServiceWrapper, DispatchOutsideTheUnitFailsAtOnce) {
  bool ran = false;
  C_KNTService service(
      "Spoolwatcher", [&] { ran = true; }, nullptr, true);
  EXPECT_FALSE(service.Dispatch());
  EXPECT_FALSE(ran);
  EXPECT_FALSE(service.DispatcherStarted);
  EXPECT_EQ("StartServiceCtrlDispatcher was not possible", service.LastErrorText);
}

TEST(ServiceWrapper, AnInstalledServiceDictatesTheApplicationDirectory) {
  C_KNTService service("Spoolwatcher", nullptr, nullptr, true);
  service.ServiceInstalled = false;
  service.ServiceExePath = "/srv/spool/spoolwatcher";
  EXPECT_EQ("", InstalledServiceDirectory(service));
  service.ServiceInstalled = true;
  EXPECT_EQ("/srv/spool/", InstalledServiceDirectory(service));
  service.ServiceExePath = "/spoolwatcher";
  EXPECT_EQ("/", InstalledServiceDirectory(service));
}
