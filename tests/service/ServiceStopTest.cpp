// A service stop never cuts a job in half: systemd's stop reaches the program while it prints a
// 100-page document, or while it retries deleting a printed file, and the file ends either
// printed and gone or still in its folder; systemd never has to kill the program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "InstalledService.h"
#include "SystemdSupport.h"
#include "TempDir.h"
#include "TestSpooler.h"
#include "service/UnitFile.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kUnit[] = "spoolwatcher.service";

// A PDF of `pages` small (4 inch) pages, each with a filled rectangle and a line of text.
std::string PdfOfPages(int pages) {
  std::vector<std::string> objects;
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(i + 5) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  const std::string content =
      "0.2 0.4 0.8 rg 36 36 216 216 re f BT /F1 24 Tf 72 140 Td (Page) Tj ET";
  objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                    "\nendstream");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int i = 0; i < pages; ++i) {
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 288 288] /Contents 3 0 R "
        "/Resources << /Font << /F1 4 0 R >> >> >>");
  }
  return PdfFromObjects(objects);
}

// Pages of a PDF the bitmap path produced.
int PageCount(const std::string& pdf) {
  int pages = 0;
  for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
       at = pdf.find("/Type /Page", at + 1)) {
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
  }
  return pages;
}

std::string UnitProperty(const std::string& property) {
  std::string out;
  RunTool({"systemctl", "show", "--property=" + property, "--value", kUnit}, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace

TEST(ServiceStop, DuringAHundredPageJobTheFileIsPrintedAndGoneOrStillThere) {
  REQUIRE_TEST_SYSTEMD();
  TempDir folder;
  SettingsValues settings = InstalledSettings();
  settings.UseHQengine = true;  // rendered page by page: the job takes a while
  // A laid-out page of its own (the printer check of the window never ran for this channel).
  PrintChannel channel = ScannedChannel((folder / "in").string(), "pdf");
  channel.PrinterDpiX.Set(150);
  channel.PrinterDpiY.Set(150);
  channel.PageWidthMm.Set(100);
  channel.PageHeightMm.Set(100);
  channel.FitToPage = 1;
  InstalledService service(folder, channel, settings);
  ASSERT_TRUE(service.Started()) << service.Why();
  const std::size_t before = testspooler::CapturedJobs("pdf").size();

  WriteFileBytes(folder / "hundred.pdf", PdfOfPages(100));
  fs::rename(folder / "hundred.pdf", folder / "in" / "hundred.pdf");
  // The job has begun once its temporary copy exists.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(folder / "Temp" / "printfile.pdf"); }))
      << testing::PrintToString(LogLines(service.LogFile()));
  const Clock::time_point stopAt = Clock::now();
  ASSERT_TRUE(service.Setup().Stop()) << service.Setup().LastErrorText;
  const auto stopTook =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopAt).count();
  std::printf("stop during the 100-page job took %lld ms\n", static_cast<long long>(stopTook));

  EXPECT_EQ("inactive", UnitActiveState(kUnit));
  EXPECT_EQ("success", UnitProperty("Result")) << "systemd had to kill the program";
  EXPECT_EQ("10min", UnitProperty("TimeoutStopUSec"));
  const std::vector<std::string> lines = LogLines(service.LogFile());
  EXPECT_GE(FindLine(lines, "Print channel scanning stopped"), 0) << testing::PrintToString(lines);
  if (fs::exists(folder / "in" / "hundred.pdf")) {
    // Still there: nothing of it went to the printer as if it were complete.
    EXPECT_EQ(FindLine(lines, "File was successfully sent to printer "), -1);
  } else {
    // A hundred rendered pages take the spooler a while to pass on.
    const std::vector<testspooler::CapturedJob> jobs =
        testspooler::WaitForJobs("pdf", before + 1, std::chrono::seconds(240));
    ASSERT_EQ(jobs.size(), before + 1)
        << testing::PrintToString(testspooler::ActiveJobs("pdf")) << testing::PrintToString(lines);
    EXPECT_EQ(PageCount(jobs.back().data), 100);
    EXPECT_GE(FindLine(lines, "File was successfully sent to printer "), 0);
  }
}

TEST(ServiceStop, DuringDeleteRetriesThePrintedFileStaysInItsFolder) {
  REQUIRE_TEST_SYSTEMD();
  TempDir folder;
  InstalledService service(folder, ScannedChannel((folder / "in").string(), "raw"));
  ASSERT_TRUE(service.Started()) << service.Why();

  // A mount point cannot be deleted (EBUSY), whatever the rights: the deletion keeps failing.
  WriteFileBytes(folder / "content.prn", "printed once");
  WriteFileBytes(folder / "in" / "stuck.prn", "");
  ASSERT_EQ(0, RunTool({"mount", "--bind", (folder / "content.prn").string(),
                        (folder / "in" / "stuck.prn").string()}));
  ASSERT_TRUE(WaitUntil([&] {
    return FindLine(LogLines(service.LogFile()), "Retrying to delete file ...") >= 0;
  })) << testing::PrintToString(LogLines(service.LogFile()));

  const Clock::time_point stopAt = Clock::now();
  ASSERT_TRUE(service.Setup().Stop()) << service.Setup().LastErrorText;
  const auto stopTook = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - stopAt);
  RunTool({"umount", (folder / "in" / "stuck.prn").string()});

  // Ended by the stop, not after the 100 attempts of the retry policy.
  EXPECT_LT(stopTook.count(), 30);
  EXPECT_EQ("success", UnitProperty("Result"));
  EXPECT_TRUE(fs::exists(folder / "in" / "stuck.prn"));
  const std::vector<std::string> lines = LogLines(service.LogFile());
  EXPECT_GE(FindLine(lines,
                     "ERROR File stuck.prn was printed but couldn't be deleted: scanning "
                     "was stopped before it succeeded (Device or resource busy)"),
            0)
      << testing::PrintToString(lines);
  EXPECT_EQ(FindLine(lines, "File was successfully sent to printer "), -1);
}

namespace {

// The unit's last journal lines, for a failure's message.
std::string JournalTail() {
  std::string out;
  RunTool({"systemctl", "status", "--no-pager", "-l", "-n", "5", "spoolwatcher.service"}, &out);
  return out;
}

std::string MainPid() {
  std::string pid;
  RunTool({"systemctl", "show", "-p", "MainPID", "--value", "spoolwatcher.service"}, &pid);
  return pid.substr(0, pid.find('\n'));
}

}  // namespace

TEST(ServiceLifecycle, InstallOverARunningServiceUpdatesItAndRemoveStopsItFirst) {
  REQUIRE_TEST_SYSTEMD();
  TempDir folder;
  InstalledService service(folder, ScannedChannel((folder / "in").string(), "raw"));
  ASSERT_TRUE(service.Started()) << service.Why();
  const std::string unitFile = "/etc/systemd/system/spoolwatcher.service";
  const std::string firstPid = MainPid();

  // Installed again, now under an account of its own: the unit is rewritten and the running
  // service restarted on it.
  ASSERT_EQ(0, RunTool({"chown", "-R", "daemon:", folder.Path().string()}));
  C_KNTService again("Spoolwatcher", nullptr, nullptr, true);
  again.ServiceExePath = (folder / "spoolwatcher").string();
  again.ServiceAccount = AccountFromSetupField("daemon");
  ASSERT_TRUE(again.Install()) << again.LastErrorText << JournalTail();
  EXPECT_NE(std::string::npos, ReadFileBytes(unitFile).find("\nUser=daemon\n"));
  EXPECT_EQ("active", UnitActiveState("spoolwatcher.service"));
  EXPECT_NE(firstPid, MainPid());
  std::string user;
  RunTool({"ps", "-o", "user=", "-p", MainPid()}, &user);
  EXPECT_EQ("daemon\n", user);

  // Removed while it runs: it stops first, so nothing goes on printing without its unit.
  const std::string pid = MainPid();
  ASSERT_TRUE(again.Remove()) << again.LastErrorText;
  EXPECT_FALSE(fs::exists(unitFile));
  EXPECT_FALSE(fs::exists("/proc/" + pid));
  EXPECT_NE("active", UnitActiveState("spoolwatcher.service"));
}

TEST(ServiceLifecycle, InstallRefusesAnAccountThatCannotWriteTheApplicationDirectory) {
  REQUIRE_TEST_SYSTEMD();
  TempDir folder;  // only root writes here
  CopyProgramInto(folder.Path());
  C_KNTService setup("Spoolwatcher", nullptr, nullptr, true);
  ASSERT_FALSE(setup.ServiceInstalled) << "a unit was left behind";
  setup.ServiceExePath = (folder / "spoolwatcher").string();
  setup.ServiceAccount = AccountFromSetupField("nobody");
  EXPECT_FALSE(setup.Install());
  EXPECT_EQ(
      "Could not create service! (the account nobody cannot write the application directory " +
          folder.Path().string() + "/)",
      setup.LastErrorText);
  EXPECT_FALSE(fs::exists("/etc/systemd/system/spoolwatcher.service"));

  // Given the folder, the same installation goes through.
  ASSERT_EQ(0, RunTool({"chown", "nobody:", folder.Path().string()}));
  ASSERT_TRUE(setup.Install()) << setup.LastErrorText;
  EXPECT_TRUE(setup.Remove()) << setup.LastErrorText;
}
