// The installed program as the service, end to end inside the harness's systemd: the real
// executable installed in a folder of its own, started by systemd, printing a file dropped into
// its channel folder on a queue of the private CUPS daemon, stopped and removed again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Fixtures.h"
#include "InstalledService.h"
#include "SystemdSupport.h"
#include "TempDir.h"
#include "TestSpooler.h"
#include "app/Entry.h"
#include "app/ServiceWiring.h"
#include "kernel/Log.h"
#include "kernel/SettingsValues.h"
#include "platform/Text.h"
#include "service/NTService.h"

namespace fs = std::filesystem;

namespace {

const fs::path kUnitFile = "/etc/systemd/system/spoolwatcher.service";
const fs::path kDropIn = "/etc/systemd/system/spoolwatcher.service.d";

std::string MainPid() {
  std::string out;
  RunTool({"systemctl", "show", "--property=MainPID", "--value", "spoolwatcher.service"}, &out);
  return out;
}

int CountLines(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (int at = FindLine(lines, text); at >= 0; at = FindLine(lines, text, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(InstalledProgram, RunsAsTheServiceFromInstallToRemove) {
  REQUIRE_TEST_SYSTEMD();
  std::string why;
  const std::string cupsServer = testspooler::Use(&why);
  ASSERT_FALSE(cupsServer.empty()) << why;
  TempDir folder;
  ASSERT_NO_FATAL_FAILURE(
      LayOutInstalledFolder(folder, ScannedChannel((folder / "in").string(), "raw")));
  const fs::path log = folder / "Spoolwatcher.log";
  const std::string exe = (folder / "spoolwatcher").string();

  // Installed from a desktop instance working elsewhere.
  TempDir desktop;
  C_KLog desktopLog((desktop / "Spoolwatcher.log").string());
  C_KNTService setup("Spoolwatcher", nullptr, nullptr, true);
  ASSERT_FALSE(setup.ServiceInstalled) << "a unit was left behind";
  LogForService desktopLogForService(desktopLog);
  setup.Log = &desktopLogForService;
  setup.ServiceExePath = exe;
  ASSERT_TRUE(setup.Install()) << setup.LastErrorText;
  EXPECT_TRUE(fs::exists(kUnitFile));
  {
    C_KNTService found("Spoolwatcher", nullptr, nullptr, true);
    EXPECT_TRUE(found.ServiceInstalled);
    EXPECT_FALSE(found.ServiceRunning);
    EXPECT_EQ(folder.AppDirectory(), InstalledServiceDirectory(found));
  }
  // The service reaches the private CUPS daemon of the namespace.
  fs::create_directory(kDropIn);
  WriteFileBytes(kDropIn / "cups.conf", "[Service]\nEnvironment=CUPS_SERVER=" + cupsServer + "\n");
  ASSERT_EQ(0, RunTool({"systemctl", "daemon-reload"}));

  ASSERT_TRUE(setup.Start()) << setup.LastErrorText;
  EXPECT_EQ("active", UnitActiveState("spoolwatcher.service"));
  EXPECT_TRUE(WaitUntil([&] { return FindLine(LogLines(log), "... service is running") >= 0; }));

  // Starting the running service again succeeds at once; it is the same process.
  const std::string pid = MainPid();
  ASSERT_TRUE(setup.Start()) << setup.LastErrorText;
  EXPECT_EQ(pid, MainPid());
  EXPECT_EQ(1, CountLines(LogLines(log), "... service is running"));

  // A desktop instance started now, from another folder, works beside the service in the
  // installed folder: its start-up lines land in the service's log. Without a display it cannot
  // open its window, says so there too and ends.
  ASSERT_EQ(1, RunTool({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                        "--chdir=" + desktop.Path().string(), exe}));
  const int setupLine =
      FindLine(LogLines(log), "Spoolwatch started as desktop application for service setup");
  EXPECT_GE(setupLine, 0);
  EXPECT_GT(
      FindLine(LogLines(log),
               "start Spoolwatch in a desktop session. The service runs without one.", setupLine),
      setupLine);

  // A file dropped into the channel folder is printed and removed.
  const std::string bytes = std::string("\x1b%-12345X@PJL\r\nraw job \x00\xff", 22) + "end";
  WriteFileBytes(desktop / "job.prn", bytes);
  fs::rename(desktop / "job.prn", folder / "in" / "job.prn");
  std::vector<testspooler::CapturedJob> jobs = testspooler::WaitForJobs("raw", 1);
  ASSERT_EQ(1u, jobs.size()) << testing::PrintToString(LogLines(log));
  EXPECT_EQ(bytes, jobs[0].data);
  EXPECT_EQ("Spoolwatch File", jobs[0].meta["title"]);
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(folder / "in" / "job.prn"); }));

  ASSERT_TRUE(setup.Stop()) << setup.LastErrorText;
  EXPECT_FALSE(setup.ServiceRunning);
  EXPECT_EQ("inactive", UnitActiveState("spoolwatcher.service"));
  const std::vector<std::string> lines = LogLines(log);
  const int stopSent = FindLine(lines, "Stop message sent to service ...");
  ASSERT_GE(stopSent, 0) << testing::PrintToString(lines);
  EXPECT_GT(FindLine(lines, "Print channel scanning stopped", stopSent + 1), stopSent)
      << testing::PrintToString(lines);

  fs::remove_all(kDropIn);
  ASSERT_TRUE(setup.Remove()) << setup.LastErrorText;
  EXPECT_FALSE(fs::exists(kUnitFile));
  EXPECT_FALSE(C_KNTService("Spoolwatcher", nullptr, nullptr, true).ServiceInstalled);
  EXPECT_FALSE(setup.Remove());
  EXPECT_EQ("Could not open service to delete", setup.LastErrorText);
}
