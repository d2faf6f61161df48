// A file dropped into an active channel folder is printed raw on a real queue and removed, by the
// real scanning loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "Fixtures.h"
#include "ScanningLoopFixture.h"
#include "TestSpooler.h"

namespace fs = std::filesystem;
using testspooler::ScopedQueue;

namespace {

const std::string kSuccess = "File was successfully sent to printer ";
const std::string kNotComplete = "Print-file not yet complete. Wait for next cycle....";
const std::string kNoFolder = "Couldn't open input directory";
const std::string kStarted = "Print channel scanning started, waiting for new print files now ...";

// Bytes of every value, 0x00, 0x1B and 0xFF among them.
std::string Content(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
  return bytes;
}

class FirstPath : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    queue = std::make_unique<ScopedQueue>(ScopedQueue::Kind::Raw);
    ASSERT_TRUE(queue->Created());
    run = std::make_unique<RunningKernel>();
    in = run->AppDir() / "in";
    fs::create_directory(in);
  }
  void TearDown() override {
    if (run) run->Stop();
  }
  // The captured jobs of the test's queue by their data.
  std::map<std::string, testspooler::CapturedJob> JobsByData(std::size_t count) {
    std::map<std::string, testspooler::CapturedJob> byData;
    for (auto& job : testspooler::WaitForJobs(queue->Name(), count)) byData[job.data] = job;
    return byData;
  }

  std::unique_ptr<ScopedQueue> queue;
  std::unique_ptr<RunningKernel> run;
  fs::path in;
};

TEST_F(FirstPath, ThreeFilesPrintedByteForByteFramedAndDeleted) {
  run->AddChannel({.inputFolder = in.string(),
                   .printer = queue->Name(),
                   .startSequence = "[27]E",
                   .stopSequence = "[12]"});
  const std::map<std::string, std::string> files = {
      {"a.txt", Content(25000, 1)}, {"b.prn", Content(20000, 2)}, {"noextension", Content(7, 3)}};
  for (const auto& [name, bytes] : files) WriteFileBytes(in / name, bytes);
  EXPECT_FALSE(fs::exists(run->AppDir() / "Temp"));  // made when scanning starts
  run->Start();

  auto jobs = JobsByData(3);
  ASSERT_EQ(jobs.size(), 3u);
  for (const auto& [name, bytes] : files) {
    auto it = jobs.find(
        "\x1B"
        "E" +
        bytes + "\x0C");
    ASSERT_NE(it, jobs.end()) << name << " not printed byte for byte";
    EXPECT_EQ(it->second.meta["title"], "Spoolwatch File");
  }
  ASSERT_TRUE(WaitUntil([&] { return run->Messages().Count(kSuccess) == 3; }));
  // The copies held until their jobs completed go too.
  const fs::path sent = run->AppDir() / "Temp" / "sent";
  ASSERT_TRUE(WaitUntil([&] { return fs::is_empty(sent); }));
  run->Stop();
  for (const auto& [name, bytes] : files) EXPECT_FALSE(fs::exists(in / name)) << name;
  // Temporary copies removed: only the (empty) folder of held copies stays.
  EXPECT_EQ(std::distance(fs::directory_iterator(run->AppDir() / "Temp"), fs::directory_iterator()),
            1);
  EXPECT_EQ(
      run->Messages().After(kStarted),
      (std::vector<std::string>{kSuccess, kSuccess, kSuccess, "Stop message sent to service ...",
                                "Print channel scanning stopped"}));
}

TEST_F(FirstPath, ArchivesUnderATimeStampWhenTheNameIsTaken) {
  fs::path archive = run->AppDir() / "archive";
  fs::create_directory(archive);
  WriteFileBytes(archive / "a.txt", "older a.txt");
  run->AddChannel({.inputFolder = in.string() + "/",  // a trailing separator names the same folder
                   .printer = queue->Name(),
                   .archive = true,
                   .archiveFolder = archive.string()});
  WriteFileBytes(in / "a.txt", "second a.txt");
  WriteFileBytes(in / "b.txt", "b.txt");
  run->Start();
  ASSERT_EQ(JobsByData(2).size(), 2u);
  ASSERT_TRUE(WaitUntil([&] { return run->Messages().Count(kSuccess) == 2; }));
  run->Stop();

  EXPECT_TRUE(fs::is_empty(in));
  EXPECT_EQ(ReadFileBytes(archive / "a.txt"), "older a.txt");
  EXPECT_EQ(ReadFileBytes(archive / "b.txt"), "b.txt");
  int stamped = 0;
  for (const auto& entry : fs::directory_iterator(archive)) {
    std::string name = entry.path().filename().string();
    if (name == "a.txt" || name == "b.txt") continue;
    EXPECT_TRUE(std::regex_match(name, std::regex("[0-9]{17} a\\.txt"))) << name;
    EXPECT_EQ(ReadFileBytes(entry.path()), "second a.txt");
    ++stamped;
  }
  EXPECT_EQ(stamped, 1);
}

// A missing folder's line comes at every pass and so counts the passes.
TEST_F(FirstPath, FileOpenElsewhereWaitsUntilClosedAndIsLoggedOncePerChange) {
  run->AddChannel({.inputFolder = in.string(), .printer = queue->Name()});
  run->AddChannel({.inputFolder = (run->AppDir() / "missing").string(), .printer = queue->Name()});
  auto holder = std::make_unique<OpenFileHolder>(in / "growing.txt");
  run->Start();
  const std::string notComplete = kNotComplete + " (file " + (in / "growing.txt").string() + ")";
  SharedMessages& messages = run->Messages();
  // Three passes see the unchanged file, leave it alone and log it once.
  ASSERT_TRUE(WaitUntil([&] { return messages.Count(kNoFolder) >= 3; }));
  EXPECT_EQ(1, messages.Count(notComplete));
  EXPECT_TRUE(testspooler::CapturedJobs(queue->Name()).empty());
  EXPECT_TRUE(fs::exists(in / "growing.txt"));
  // The file grows: logged again, once.
  {
    std::ofstream more(in / "growing.txt", std::ios::binary | std::ios::app);
    more << "more";
  }
  const int passes = messages.Count(kNoFolder);
  ASSERT_TRUE(WaitUntil([&] { return messages.Count(kNoFolder) >= passes + 3; }));
  EXPECT_EQ(2, messages.Count(notComplete));

  holder->Close();
  auto jobs = JobsByData(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs.begin()->first, "openmore");
  ASSERT_TRUE(WaitUntil([&] { return !fs::exists(in / "growing.txt"); }));
}

TEST_F(FirstPath, InactiveChannelIsNeverScannedAndAMissingFolderIsReportedEveryPass) {
  fs::path idle = run->AppDir() / "idle";
  fs::create_directory(idle);
  WriteFileBytes(idle / "stays.txt", "stays");
  run->AddChannel({.inputFolder = idle.string(), .printer = queue->Name(), .active = false});
  run->AddChannel({.inputFolder = (run->AppDir() / "missing").string(), .printer = queue->Name()});
  run->AddChannel({.inputFolder = in.string(), .printer = queue->Name()});
  WriteFileBytes(in / "marker.txt", "marker");
  run->Start();
  ASSERT_EQ(JobsByData(1).size(), 1u);
  ASSERT_TRUE(WaitUntil([&] { return run->Messages().Count(kNoFolder) >= 3; }));
  run->Stop();

  EXPECT_TRUE(fs::exists(idle / "stays.txt"));
  EXPECT_EQ(testspooler::CapturedJobs(queue->Name()).size(), 1u);
  // The inactive channel still counts down and reloads.
  EXPECT_EQ(run->Kernel().ChannelTable()[0].ScanCountdown.Get(), 1);
  for (const auto& text : run->Messages().After(kStarted)) {
    EXPECT_TRUE(text == kNoFolder || text == kSuccess ||
                text == "Stop message sent to service ..." ||
                text == "Print channel scanning stopped")
        << text;
  }
}

TEST_F(FirstPath, RejectingQueueStopsThePassIsSaidOnceAndTheFilePrintsOnceAccepted) {
  run->AddChannel({.inputFolder = in.string(), .printer = queue->Name()});
  run->AddChannel({.inputFolder = (run->AppDir() / "missing").string(), .printer = queue->Name()});
  ASSERT_TRUE(testspooler::RunTool("cupsreject " + queue->Name()));
  WriteFileBytes(in / "first.txt", "first");
  WriteFileBytes(in / "second.txt", "second");
  const std::string refused = "ERROR Couldn't start binary file API-printing on " + queue->Name() +
                              ": the printer queue does not accept jobs (";
  run->Start();
  SharedMessages& messages = run->Messages();
  ASSERT_TRUE(WaitUntil([&] { return messages.Count(kNoFolder) >= 3; }));
  // Each pass ends at its first failed job, the same file each time: said once, naming it.
  ASSERT_EQ(1, messages.CountStartingWith(refused));
  for (const std::string& text : messages.Texts()) {
    if (text.rfind(refused, 0) == 0) {
      EXPECT_NE(std::string::npos, text.find(") (file " + in.string() + "/")) << text;
    }
  }
  EXPECT_TRUE(fs::exists(in / "first.txt"));
  EXPECT_TRUE(fs::exists(in / "second.txt"));
  EXPECT_TRUE(testspooler::CapturedJobs(queue->Name()).empty());
  EXPECT_TRUE(fs::exists(run->AppDir() / "Temp"));

  ASSERT_TRUE(testspooler::RunTool("cupsaccept " + queue->Name()));
  auto jobs = JobsByData(2);
  EXPECT_EQ(jobs.count("first"), 1u);
  EXPECT_EQ(jobs.count("second"), 1u);
  ASSERT_TRUE(WaitUntil([&] { return fs::is_empty(in); }));
}

TEST_F(FirstPath, PrinterNamedInOtherLetterCaseIsNotDefined) {
  std::string upper = queue->Name();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(upper, queue->Name());
  run->AddChannel({.inputFolder = in.string(), .printer = upper});
  run->AddChannel({.inputFolder = (run->AppDir() / "in2").string(), .printer = "no-such-queue"});
  fs::create_directory(run->AppDir() / "in2");
  WriteFileBytes(in / "a.txt", "a");
  WriteFileBytes(run->AppDir() / "in2" / "b.txt", "b");
  run->Start();
  const std::string caseDiffers = "ERROR The target printer " + upper +
                                  " is currently not defined. (file " + (in / "a.txt").string() +
                                  ")";
  const std::string missing =
      "ERROR The target printer no-such-queue is currently not defined (file " +
      (run->AppDir() / "in2" / "b.txt").string() + ")";
  ASSERT_TRUE(WaitUntil([&] {
    return run->Messages().Count(caseDiffers) >= 1 && run->Messages().Count(missing) >= 1;
  }));
  run->Stop();
  EXPECT_TRUE(fs::exists(in / "a.txt"));
  EXPECT_TRUE(fs::exists(run->AppDir() / "in2" / "b.txt"));
  EXPECT_TRUE(testspooler::CapturedJobs(queue->Name()).empty());
}

}  // namespace

namespace {

// The work files of a job that failed and those a killed run left behind go when scanning starts
// and stops: a clean stop leaves nothing of the print jobs in Temp. Other files stay.
TEST_F(FirstPath, WorkFilesInTempAreGoneAfterACleanStop) {
  run->AddChannel({.inputFolder = in.string(), .printer = queue->Name()});
  const fs::path temp = run->AppDir() / "Temp";
  fs::create_directories(temp / "sent");
  WriteFileBytes(temp / "pdftemp.tif", "left by a killed run");
  WriteFileBytes(temp / "printfile.pdf", "left by a killed run");
  WriteFileBytes(temp / "notes.txt", "not a work file");
  WriteFileBytes(temp / "sent" / "printfile.prn", "kept by its owner");
  ASSERT_TRUE(testspooler::RunTool("cupsreject " + queue->Name()));
  WriteFileBytes(in / "refused.txt", "refused");
  run->Start();
  const std::string refused = "ERROR Couldn't start binary file API-printing on " + queue->Name();
  ASSERT_TRUE(WaitUntil([&] { return run->Messages().CountStartingWith(refused) >= 1; }));
  EXPECT_FALSE(fs::exists(temp / "pdftemp.tif"));
  EXPECT_FALSE(fs::exists(temp / "printfile.pdf"));
  run->Stop();
  ASSERT_TRUE(testspooler::RunTool("cupsaccept " + queue->Name()));
  EXPECT_FALSE(fs::exists(temp / "printfile.txt"));
  EXPECT_TRUE(fs::exists(temp / "notes.txt"));
  EXPECT_TRUE(fs::exists(temp / "sent" / "printfile.prn"));
  EXPECT_TRUE(fs::exists(in / "refused.txt"));
}

// Scanning never starts from work folders another user may change: with a shared application
// folder (the current directory /tmp, say) or a Temp someone else made, that user could put a link
// to a secret under the name of the next work file and have it printed. A Temp of the program's
// own that an older version left open to others is closed instead.
TEST_F(FirstPath, ScanningStartsOnlyFromPrivateWorkFolders) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& app)> prepare;
    bool starts;
  };
  const Case cases[] = {
      {"application folder writable by all, sticky as /tmp",
       [](const fs::path& app) { fs::permissions(app, fs::perms(01777)); }, false},
      {"application folder writable by its group",
       [](const fs::path& app) { fs::permissions(app, fs::perms(0770)); }, false},
      {"Temp made by another user",
       [](const fs::path& app) {
         fs::create_directory(app / "Temp");
         ASSERT_EQ(0, chown((app / "Temp").c_str(), 65534, 65534));
       },
       false},
      {"Temp of our own, left open to all",
       [](const fs::path& app) {
         fs::create_directory(app / "Temp");
         fs::permissions(app / "Temp", fs::perms(0777));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run = std::make_unique<RunningKernel>();
    in = run->AppDir() / "in";
    fs::create_directory(in);
    run->AddChannel({.inputFolder = in.string(), .printer = queue->Name()});
    WriteFileBytes(in / "secret-check.txt", "to print only from private work folders");
    c.prepare(run->AppDir().Path());
    run->Start();
    if (c.starts) {
      ASSERT_TRUE(WaitUntil([&] { return !fs::exists(in / "secret-check.txt"); }));
      EXPECT_EQ(0700u,
                static_cast<unsigned>(fs::status(run->AppDir() / "Temp").permissions()) & 0777);
    } else {
      const std::string refused = "ERROR Print channel scanning not started: ";
      ASSERT_TRUE(WaitUntil([&] { return run->Messages().CountStartingWith(refused) == 1; }))
          << testing::PrintToString(run->Messages().Texts());
      EXPECT_EQ(0, run->Messages().Count(kStarted));
      EXPECT_TRUE(fs::exists(in / "secret-check.txt"));
    }
    run->Stop();
    fs::permissions(run->AppDir().Path(), fs::perms(0700));
  }
}

// A hot folder or an archive folder reached through a link another user could have placed is not
// used: that user could point it at a folder only root may read. A link root placed in a folder
// only root may change (as administrators do) is followed.
TEST_F(FirstPath, FoldersReachedThroughAnotherUsersLinkAreNotUsed) {
  const fs::path app = run->AppDir().Path();
  const fs::path secret = app / "root-only";
  fs::create_directory(secret);
  fs::permissions(secret, fs::perms(0700));
  WriteFileBytes(secret / "secret.txt", "root's secret");
  fs::permissions(secret / "secret.txt", fs::perms(0600));
  // nobody's own folder, where nobody may put links.
  const fs::path home = app / "home-nobody";
  fs::create_directory(home);
  ASSERT_EQ(0, chown(home.c_str(), 65534, 65534));
  fs::create_directory_symlink(secret, home / "hot");
  ASSERT_EQ(0, lchown((home / "hot").c_str(), 65534, 65534));
  // root's link in root's folder.
  const fs::path real = app / "real-in";
  fs::create_directory(real);
  fs::create_directory_symlink(real, app / "admin-link");
  WriteFileBytes(real / "good.txt", "printed through root's link");
  // An archive folder through nobody's link.
  fs::create_directory_symlink(secret, home / "archive");
  ASSERT_EQ(0, lchown((home / "archive").c_str(), 65534, 65534));
  WriteFileBytes(in / "archived.txt", "to be archived");

  run->AddChannel({.inputFolder = (home / "hot").string(), .printer = queue->Name()});
  run->AddChannel({.inputFolder = (app / "admin-link").string(), .printer = queue->Name()});
  run->AddChannel({.inputFolder = in.string(),
                   .printer = queue->Name(),
                   .archive = true,
                   .archiveFolder = (home / "archive").string()});
  run->Start();
  ASSERT_TRUE(WaitUntil([&] { return !fs::exists(real / "good.txt"); }));
  const std::string notScanned =
      "ERROR The input folder " + (home / "hot").string() + "/ is not scanned: ";
  ASSERT_TRUE(WaitUntil([&] { return run->Messages().CountStartingWith(notScanned) == 1; }))
      << testing::PrintToString(run->Messages().Texts());
  ASSERT_TRUE(WaitUntil([&] {
    return run->Messages().CountStartingWith("ERROR File archived.txt is not printed") >= 1;
  })) << testing::PrintToString(run->Messages().Texts());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  run->Stop();
  EXPECT_TRUE(fs::exists(secret / "secret.txt"));
  EXPECT_EQ(1, run->Messages().CountStartingWith(notScanned));  // said once
  EXPECT_TRUE(fs::exists(in / "archived.txt"));
  EXPECT_FALSE(fs::exists(secret / "archived.txt"));
  for (const auto& job : testspooler::CapturedJobs(queue->Name()))
    EXPECT_EQ(std::string::npos, job.data.find("root's secret"));
}

}  // namespace
