// Confirmed printing: the copy of every submitted document is held until CUPS completes its job;
// a job that CUPS aborts or stops leaves the document in "Failed" with an ERROR line, also across
// a restart of the scanning process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "ScanningLoopFixture.h"
#include "TestSpooler.h"
#include "kernel/HeldPrintFile.h"
#include "platform/Text.h"

namespace fs = std::filesystem;
using testspooler::ScopedQueue;

namespace {

// The names in a folder, sorted; none when it does not exist.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The permission bits of a file or folder (not following a link).
unsigned Mode(const fs::path& path) {
  return static_cast<unsigned>(fs::symlink_status(path).permissions()) & 0777;
}

std::string FailureLine(const std::string& queue, int job, const std::string& file,
                        const std::string& reason, const fs::path& keptAs) {
  return "ERROR Printer " + queue + " failed job " + std::to_string(job) + " for " + file + ": " +
         reason + "; the file was kept as " + keptAs.string();
}

std::string BackendReason(int job) {
  return "the capture printer ends job " + std::to_string(job) + " with code 1";
}

// A one-page PDF whose page tree holds itself: MuPDF opens it, CUPS's pdftopdf refuses it.
std::string PageTreeLoopPdf() {
  return PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
                         "<< /Length 35 >>\nstream\n0 0 1 rg 100 100 200 200 re f\nendstream"});
}

// The scanning process of its own (ScanChild.cpp) on an application directory; it dies with the
// test process at the latest.
class ScanChild {
 public:
  explicit ScanChild(const TempDir& app) {
    const std::string dir = app.AppDirectory();
    const std::string log = (app / "child.log").string();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      FILE* out = std::freopen(log.c_str(), "w", stdout);
      (void)out;
      execl(SCAN_CHILD_EXE, SCAN_CHILD_EXE, dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ScanChild() { Kill(); }
  // As a crash or kill -9 ends it: nothing of its own runs any more.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

class ConfirmedPrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    NewRun();
  }
  // A kernel on a fresh application directory, with the SQ PDF engine beside it.
  void NewRun() {
    run = std::make_unique<RunningKernel>();
    in = run->AppDir() / "in";
    sent = run->AppDir() / "Temp" / "sent";
    failed = run->AppDir() / "Failed";
    fs::create_directory(in);
    fs::copy_file(PDFHANDLER_BIN, run->AppDir() / "pdfhandler.bin");
  }
  void TearDown() override {
    if (run) run->Stop();
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> errors;
    for (const auto& text : run->Messages().Texts())
      if (text.rfind("ERROR", 0) == 0) errors.push_back(text);
    return errors;
  }

  std::unique_ptr<RunningKernel> run;
  fs::path in;
  fs::path sent;
  fs::path failed;
};

TEST_F(ConfirmedPrinting, AJobTheBackendAbortsLeavesItsFileInFailed) {
  ScopedQueue queue(ScopedQueue::Kind::Failing);
  ASSERT_TRUE(queue.Created());
  run->AddChannel({.inputFolder = in.string(), .printer = queue.Name()});
  WriteFileBytes(in / "note.txt", "first note\n");
  run->Start();

  ASSERT_TRUE(WaitUntil([&] { return fs::exists(failed / "note.txt"); }))
      << ::testing::PrintToString(Errors());
  auto jobs = testspooler::WaitForJobs(queue.Name(), 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(ReadFileBytes(failed / "note.txt"), "first note\n");
  // Copies of other people's documents are the program's alone, in folders of its alone.
  EXPECT_EQ(0600u, Mode(failed / "note.txt"));
  EXPECT_EQ(0700u, Mode(failed));
  EXPECT_EQ(Errors(),
            std::vector<std::string>{FailureLine(queue.Name(), jobs[0].id, "note.txt",
                                                 BackendReason(jobs[0].id), failed / "note.txt")});
  EXPECT_FALSE(fs::exists(in / "note.txt"));
  EXPECT_TRUE(FilesIn(sent).empty());

  // The name is taken in "Failed" now: the next one gets the archive's time stamp before it.
  WriteFileBytes(in / "note.txt", "second note\n");
  ASSERT_TRUE(WaitUntil([&] { return FilesIn(failed).size() == 2; }));
  const std::vector<std::string> kept = FilesIn(failed);
  EXPECT_EQ(kept[1], "note.txt");
  EXPECT_TRUE(std::regex_match(kept[0], std::regex("[0-9]{17} note\\.txt"))) << kept[0];
  EXPECT_EQ(ReadFileBytes(failed / kept[0]), "second note\n");
  ASSERT_TRUE(WaitUntil([&] { return Errors().size() == 2; }));
  jobs = testspooler::WaitForJobs(queue.Name(), 2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(Errors()[1], FailureLine(queue.Name(), jobs[1].id, "note.txt",
                                     BackendReason(jobs[1].id), failed / kept[0]));
  EXPECT_EQ(FailedPrintFiles(run->Kernel()),
            (std::vector<std::string>{(failed / kept[0]).string(), (failed / kept[1]).string()}));
  EXPECT_TRUE(FilesIn(sent).empty());
}

TEST_F(ConfirmedPrinting, TheCopyIsHeldUntilTheJobCompletes) {
  ScopedQueue queue(ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  // A disabled queue takes jobs and keeps them waiting.
  ASSERT_TRUE(testspooler::RunTool("cupsdisable " + queue.Name()));
  run->AddChannel({.inputFolder = in.string(), .printer = queue.Name(), .copies = 2});
  const std::string bytes("\x1B%-12345X held bytes\x00\xFF", 22);
  WriteFileBytes(in / "held.prn", bytes);
  fs::permissions(in / "held.prn", fs::perms(0644));
  run->Start();

  ASSERT_TRUE(WaitUntil([&] { return !fs::exists(in / "held.prn"); }));
  const std::vector<int> waiting = testspooler::ActiveJobs(queue.Name());
  ASSERT_EQ(waiting.size(), 2u);  // one job per copy
  const std::vector<HeldPrintFile> held = HeldPrintFiles(run->Kernel());
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].fileName, u"held.prn");
  EXPECT_EQ(platform::Utf16ToUtf8(held[0].printer), queue.Name());
  EXPECT_EQ(std::vector<int>(held[0].jobIds.begin(), held[0].jobIds.end()), waiting);
  EXPECT_EQ(ReadFileBytes(held[0].copyPath), bytes);
  EXPECT_EQ(fs::path(held[0].copyPath).parent_path(), sent);
  // A document anyone could read in its folder is not readable by others as the program's copy.
  EXPECT_EQ(0600u, Mode(held[0].copyPath));
  EXPECT_EQ(0700u, Mode(sent));
  EXPECT_EQ(0700u, Mode(run->AppDir() / "Temp"));
  // Passes go by while the jobs wait: the copy stays, and nothing is said about it.
  const std::size_t messages = run->Messages().Texts().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_TRUE(fs::exists(held[0].copyPath));
  EXPECT_EQ(run->Messages().Texts().size(), messages);

  ASSERT_TRUE(testspooler::RunTool("cupsenable " + queue.Name()));
  ASSERT_TRUE(WaitUntil([&] { return FilesIn(sent).empty(); }));
  EXPECT_EQ(testspooler::WaitForJobs(queue.Name(), 2).size(), 2u);
  EXPECT_TRUE(HeldPrintFiles(run->Kernel()).empty());
  EXPECT_FALSE(fs::exists(failed));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ConfirmedPrinting, APdfThatPdftopdfRefusesOnTheSqEngineEndsInFailed) {
  ScopedQueue queue(ScopedQueue::Kind::Pdf, "spoolwatch-pdftopdf.ppd");
  ASSERT_TRUE(queue.Created());
  run->AddChannel({.inputFolder = in.string(), .printer = queue.Name()});
  const std::string pdf = PageTreeLoopPdf();
  WriteFileBytes(in / "loop.pdf", pdf);
  run->Start();

  ASSERT_TRUE(WaitUntil([&] { return fs::exists(failed / "loop.pdf"); }));
  EXPECT_EQ(ReadFileBytes(failed / "loop.pdf"), pdf);
  ASSERT_TRUE(WaitUntil([&] { return !Errors().empty(); }));
  const std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(errors[0], m,
                               std::regex("ERROR Printer " + queue.Name() +
                                          " failed job ([0-9]+) for loop\\.pdf: (.*); the file "
                                          "was kept as " +
                                          (failed / "loop.pdf").string())))
      << errors[0];
  EXPECT_EQ(testspooler::JobState(std::stoi(m[1])), testspooler::kJobStopped);
  EXPECT_NE(m[2].str().find("Loop detected in /Pages structure"), std::string::npos) << m[2];
  EXPECT_TRUE(FilesIn(sent).empty());
}

// kill -9 while the job waits, a new process on the same application directory, then the job
// ends: the new process settles the copy the killed one held.
TEST_F(ConfirmedPrinting, ARestartFollowsTheJobsOfHeldCopiesAgain) {
  struct Case {
    ScopedQueue::Kind kind;
    bool fails;
  };
  for (const Case c :
       {Case{ScopedQueue::Kind::Raw, false}, Case{ScopedQueue::Kind::Failing, true}}) {
    SCOPED_TRACE(c.fails ? "aborted" : "completed");
    NewRun();
    ScopedQueue queue(c.kind);
    ASSERT_TRUE(queue.Created());
    ASSERT_TRUE(testspooler::RunTool("cupsdisable " + queue.Name()));
    run->AddChannel({.inputFolder = in.string(), .printer = queue.Name()});
    run->WriteFiles();
    WriteFileBytes(in / "a.txt", "kept across a restart");

    ScanChild child(run->AppDir());
    ASSERT_TRUE(WaitUntil([&] {
      return !fs::exists(in / "a.txt") && HeldPrintFiles(run->Kernel()).size() == 1;
    })) << ReadFileBytes(run->AppDir() / "child.log");
    child.Kill();
    const std::vector<int> jobs = testspooler::ActiveJobs(queue.Name());
    ASSERT_EQ(jobs.size(), 1u);

    run->Start();
    ASSERT_TRUE(WaitUntil([&] {
      return run->Messages().Count("1 printed files are held in " + sent.string() +
                                   " until their printers complete them") == 1;
    }));
    ASSERT_TRUE(testspooler::RunTool("cupsenable " + queue.Name()));
    ASSERT_TRUE(WaitUntil([&] { return FilesIn(sent).empty(); }));
    if (c.fails) {
      EXPECT_EQ(ReadFileBytes(failed / "a.txt"), "kept across a restart");
      EXPECT_EQ(Errors(),
                std::vector<std::string>{FailureLine(queue.Name(), jobs[0], "a.txt",
                                                     BackendReason(jobs[0]), failed / "a.txt")});
    } else {
      EXPECT_EQ(testspooler::JobState(jobs[0]), testspooler::kJobCompleted);
      EXPECT_FALSE(fs::exists(failed));
      EXPECT_TRUE(Errors().empty());
    }
    run->Stop();
  }
}

}  // namespace
