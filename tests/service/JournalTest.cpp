// The service writes its log lines to the journal too, so that `journalctl -u spoolwatcher` shows
// what the log shows: "ERROR" lines with priority err, the start-up lines with priority notice, the
// others with priority info.
#include <gtest/gtest.h>

#include <filesystem>

#include "Fixtures.h"
#include "InstalledService.h"
#include "SystemdSupport.h"
#include "TempDir.h"
#include "app/ServiceWiring.h"
#include "kernel/Log.h"
#include "service/NTService.h"

namespace fs = std::filesystem;

namespace {

// The unit's journal messages of priorities from..to ("err", "info" …), one per line.
std::string JournalOf(const std::string& priorities) {
  std::string out;
  RunTool({"journalctl", "--no-pager", "-o", "cat", "-u", "spoolwatcher.service", "-p", priorities},
          &out);
  return out;
}

}  // namespace

TEST(ServiceJournal, ErrorLinesReachTheJournalWithPriorityErr) {
  REQUIRE_TEST_SYSTEMD();
  TempDir folder;
  CopyProgramInto(folder.Path());
  fs::create_directory(folder / "Temp");
  // Without a settings file the service's first read logs an "ERROR" line.
  const std::string missing = "ERROR Ini-file not found: " + (folder / "Spoolwatcher.ini").string();

  C_KNTService setup("Spoolwatcher", nullptr, nullptr, true);
  ASSERT_FALSE(setup.ServiceInstalled) << "a unit was left behind";
  TempDir desktop;
  C_KLog desktopLog((desktop / "Spoolwatcher.log").string());
  LogForService desktopLogForService(desktopLog);
  setup.Log = &desktopLogForService;
  setup.ServiceExePath = (folder / "spoolwatcher").string();
  ASSERT_TRUE(setup.Install()) << setup.LastErrorText;
  ASSERT_TRUE(setup.Start()) << setup.LastErrorText;
  const std::string started = "Print channel scanning started, waiting for new print files now ...";
  EXPECT_TRUE(
      WaitUntil([&] { return FindLine(LogLines(folder / "Spoolwatcher.log"), started) >= 0; }));

  // journald takes the lines asynchronously. The start-up lines up to the start of scanning are
  // notices, faults among them err.
  EXPECT_TRUE(WaitUntil([&] {
    return JournalOf("notice..notice").find(started) != std::string::npos;
  })) << JournalOf("debug");
  const std::string errors = JournalOf("emerg..err");
  EXPECT_NE(std::string::npos, errors.find(missing + "\n")) << JournalOf("debug");
  EXPECT_EQ(std::string::npos, errors.find(started)) << errors;
  EXPECT_EQ(std::string::npos, JournalOf("notice..info").find(missing)) << JournalOf("debug");
  // The lines the wrapper writes into the log itself are there too.
  EXPECT_NE(std::string::npos, JournalOf("notice..notice").find("... service is running\n"));

  ASSERT_TRUE(setup.Stop()) << setup.LastErrorText;
  EXPECT_TRUE(WaitUntil([&] {
    return JournalOf("info..info").find("Print channel scanning stopped") != std::string::npos;
  }));
  // What follows the start of scanning is info.
  EXPECT_EQ(std::string::npos, JournalOf("notice..notice").find("Print channel scanning stopped"));
  ASSERT_TRUE(setup.Remove()) << setup.LastErrorText;
}
