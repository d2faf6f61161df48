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
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "ScanningLoopFixture.h"
#include "TestSpooler.h"
#include "kernel/HeldPrintFile.h"
#include "platform/Spooler.h"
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

// A raw job of another client, ended; its number and identity.
struct OtherJob {
  int id = 0;
  platform::JobIdentity identity;
};
OtherJob SubmitEndedJob(const std::string& queue) {
  OtherJob job;
  auto spooler = platform::MakeSystemSpooler();
  auto printer = spooler->OpenPrinter(queue, platform::PrinterAccess::Normal).value_or(nullptr);
  if (!printer) return job;
  auto document = printer->StartDocument("other", platform::DocumentFormat::Raw).value_or(nullptr);
  if (!document || !document->Write("other\n", 6) || !document->End()) return job;
  if (testspooler::WaitForJobEnd(document->JobId()) != testspooler::kJobCompleted) return job;
  job.id = document->JobId();
  job.identity = document->Identity();
  return job;
}

// A held record as the program writes it; `more` adds lines.
std::string HeldRecord(const std::string& printer, int job, const std::string& file,
                       const std::string& more = "") {
  return "Spoolwatch held copy 1\nprinter=" + printer + "\njobs=" + std::to_string(job) + "\n" +
         more + "file=" + file + "\n";
}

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

  // Puts a held copy with its record (none when empty) into "Temp/sent", as a run left it.
  void LeaveHeld(const std::string& stem, const std::string& record, const std::string& copy) {
    fs::create_directories(sent);
    if (!record.empty()) WriteFileBytes(sent / (stem + ".rec"), record);
    if (!copy.empty()) WriteFileBytes(sent / (stem + ".copy"), copy);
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

// CUPS's history wiped: its numbers start again and go to other clients' jobs. A held copy is
// matched with its own job by identity; a job CUPS no longer knows leaves its copy in "Failed" with
// a line saying what is known.
TEST_F(ConfirmedPrinting, AJobNumberGivenToAnotherJobIsNotTakenForTheHeldOne) {
  ScopedQueue queue(ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  const OtherJob other = SubmitEndedJob(queue.Name());
  ASSERT_GT(other.id, 0);
  const std::string created = std::to_string(other.identity.createdAt);
  // Our job of that number, from before the history was wiped.
  LeaveHeld("heldA",
            HeldRecord(queue.Name(), other.id, "lost.prn",
                       "uuids=urn:uuid:0b7d1ab0-0000-4000-8000-00000000000a\ncreated=" +
                           std::to_string(other.identity.createdAt - 600) + "\n"),
            "lost bytes");
  // The job itself, completed.
  LeaveHeld("heldB",
            HeldRecord(queue.Name(), other.id, "own.prn",
                       "uuids=" + other.identity.uuid + "\ncreated=" + created + "\n"),
            "own bytes");
  // A record of the older version knows the number alone: matched by number, as before.
  LeaveHeld("heldC", HeldRecord(queue.Name(), other.id, "older.prn"), "older bytes");
  run->AddChannel({.inputFolder = in.string(), .printer = queue.Name()});
  run->Start();

  ASSERT_TRUE(WaitUntil([&] { return FilesIn(sent).empty(); }))
      << ::testing::PrintToString(FilesIn(sent));
  EXPECT_EQ(FilesIn(failed), std::vector<std::string>{"lost.prn"});
  EXPECT_EQ(ReadFileBytes(failed / "lost.prn"), "lost bytes");
  EXPECT_EQ(Errors(), std::vector<std::string>{
                          "ERROR The spooler no longer knows job " + std::to_string(other.id) +
                          " of printer " + queue.Name() +
                          " for lost.prn, so whether it printed is unknown; the file was kept as " +
                          (failed / "lost.prn").string()});
}

// What a stop at any moment leaves in "Temp/sent" and "Failed" is settled at the next start, each
// named once in the log with its copy in "Failed".
TEST_F(ConfirmedPrinting, WhatAStopLeftUnsettledIsNamedOnceWithItsCopyInFailed) {
  const std::string failedLine = "ERROR Printer q failed job 5 for ";
  const std::string before = "created=0\nuuids=-\n";
  // A record damaged, and one too large to be a record (never read whole).
  LeaveHeld("heldD", "Spoolwatch held copy 1\nprinter=q\njobs=5\n", "damaged bytes");
  LeaveHeld("heldE", HeldRecord("q", 5, "e.prn", "x=" + std::string(70 * 1024, 'x') + "\n"),
            "large bytes");
  // A copy without its record.
  LeaveHeld("heldF", "", "orphan bytes");
  // Records of copies on their way into "Failed", as a stop left them.
  const auto onItsWay = [&](const std::string& name) {
    return HeldRecord("q", 5, name,
                      before + "failed-as=" + (failed / name).string() + "\nfailure=" + failedLine +
                          name + ": gone\n");
  };
  // Stopped after the move into "Failed", before its line.
  fs::create_directories(failed);
  WriteFileBytes(failed / "moved.prn", "moved bytes");
  LeaveHeld("heldG", onItsWay("moved.prn"), "");
  // Stopped before the move.
  LeaveHeld("heldH", onItsWay("halfway.prn"), "halfway bytes");
  // A copy that had no record, stopped after its move, before its line: its record holds the
  // move alone.
  WriteFileBytes(failed / "heldJ.copy", "orphan moved bytes");
  LeaveHeld(
      "heldJ",
      "Spoolwatch held copy 1\nfile=heldJ.copy\nfailed-as=" + (failed / "heldJ.copy").string() +
          "\nfailure=ERROR The copy of a printed file has no record\n",
      "");
  // Stopped in a copy from another file system: whole under its name, its original still held.
  WriteFileBytes(failed / "both.prn", "both bytes");
  LeaveHeld("heldI", onItsWay("both.prn"), "both bytes");
  // Stopped in such a copy before it was whole.
  WriteFileBytes(failed / ".spoolwatch-42-0123abcd0123abcd.part", "half a co");
  run->Start();

  ASSERT_TRUE(WaitUntil([&] { return FilesIn(sent).empty(); }))
      << ::testing::PrintToString(FilesIn(sent));
  EXPECT_EQ(FilesIn(failed),
            (std::vector<std::string>{"both.prn", "halfway.prn", "heldD.copy", "heldE.copy",
                                      "heldF.copy", "heldJ.copy", "moved.prn"}));
  EXPECT_EQ(ReadFileBytes(failed / "heldD.copy"), "damaged bytes");
  EXPECT_EQ(ReadFileBytes(failed / "heldE.copy"), "large bytes");
  EXPECT_EQ(ReadFileBytes(failed / "heldF.copy"), "orphan bytes");
  EXPECT_EQ(ReadFileBytes(failed / "halfway.prn"), "halfway bytes");
  EXPECT_EQ(ReadFileBytes(failed / "both.prn"), "both bytes");
  const auto kept = [&](const std::string& name) {
    return "; the file was kept as " + (failed / name).string();
  };
  std::vector<std::string> expected = {
      "ERROR The record " + (sent / "heldD.rec").string() +
          " of a printed file is damaged (it is no complete record), so its printer and whether "
          "it printed are unknown" +
          kept("heldD.copy"),
      "ERROR The record " + (sent / "heldE.rec").string() + " of a printed file is damaged (" +
          (sent / "heldE.rec").string() +
          " is larger than 65536 bytes), so its printer and whether it printed are unknown" +
          kept("heldE.copy"),
      "ERROR The copy " + (sent / "heldF.copy").string() +
          " of a printed file has no record, so its printer and whether it printed are unknown" +
          kept("heldF.copy"),
      failedLine + "moved.prn: gone" + kept("moved.prn"),
      failedLine + "halfway.prn: gone" + kept("halfway.prn"),
      failedLine + "both.prn: gone" + kept("both.prn"),
      "ERROR The copy of a printed file has no record" + kept("heldJ.copy"),
  };
  // Passes go by: nothing is named twice.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  std::vector<std::string> errors = Errors();
  std::sort(errors.begin(), errors.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(errors, expected);
  EXPECT_EQ(FailedPrintFiles(run->Kernel()).size(), 7u);
}

// A copy that cannot go into "Failed" yet is kept until it can, whatever its record held: never
// released as if it had printed.
TEST_F(ConfirmedPrinting, ACopyThatCannotGoIntoFailedYetIsKept) {
  LeaveHeld("heldD", "Spoolwatch held copy 1\nprinter=q\njobs=5\n", "damaged bytes");
  LeaveHeld("heldF", "", "orphan bytes");
  // "Failed" cannot be made while a file bears its name.
  WriteFileBytes(failed, "in the way");
  run->Start();

  ASSERT_TRUE(WaitUntil([&] { return Errors().size() == 2; }))
      << ::testing::PrintToString(Errors());
  // Passes go by, the held copies are followed several times.
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));
  EXPECT_EQ(ReadFileBytes(sent / "heldD.copy"), "damaged bytes");
  EXPECT_EQ(ReadFileBytes(sent / "heldF.copy"), "orphan bytes");
  EXPECT_EQ(Errors().size(), 2u) << ::testing::PrintToString(Errors());

  fs::remove(failed);
  ASSERT_TRUE(WaitUntil([&] { return FilesIn(sent).empty(); }))
      << ::testing::PrintToString(FilesIn(sent));
  EXPECT_EQ(ReadFileBytes(failed / "heldD.copy"), "damaged bytes");
  EXPECT_EQ(ReadFileBytes(failed / "heldF.copy"), "orphan bytes");
  const std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 4u) << ::testing::PrintToString(errors);
  EXPECT_NE(errors[2].find("; the file was kept as " + failed.string()), std::string::npos);
  EXPECT_NE(errors[3].find("; the file was kept as " + failed.string()), std::string::npos);
}

// Held jobs are followed also where no scanning loop runs: inside one channel's pass (a test
// printout's) and from the window's timer.
TEST_F(ConfirmedPrinting, HeldJobsAreFollowedWithoutTheScanningLoop) {
  ScopedQueue queue(ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  const OtherJob done = SubmitEndedJob(queue.Name());
  ASSERT_GT(done.id, 0);
  const std::string record = HeldRecord(queue.Name(), done.id, "done.prn",
                                        "uuids=" + done.identity.uuid + "\ncreated=" +
                                            std::to_string(done.identity.createdAt) + "\n");
  struct Way {
    const char* what;
    std::function<void(C_Kernel&)> follow;
  };
  const Way ways[] = {
      {"a pass of one channel", [](C_Kernel& k) { k.ScanChannelForTest(0, {}); }},
      {"the window's timer", [](C_Kernel& k) { k.FollowHeldJobsWhenDue(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    NewRun();
    run->AddChannel({.inputFolder = in.string(), .printer = queue.Name()});
    LeaveHeld("heldA", record, "done bytes");
    // The pass looks at the held jobs between its files.
    WriteFileBytes(in / "next.prn", "next");
    way.follow(run->Kernel());
    EXPECT_FALSE(fs::exists(sent / "heldA.copy"));
    EXPECT_FALSE(fs::exists(sent / "heldA.rec"));
    EXPECT_FALSE(fs::exists(failed));
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  }
}

// Nothing is printed that could not be held until its printer completes it: printed, it could
// neither go nor stay unprinted, and would be printed at every pass. Once a copy can be held, the
// file prints once.
TEST_F(ConfirmedPrinting, AFileWhoseCopyCannotBeHeldIsNotPrintedUntilItCanBe) {
  ScopedQueue queue(ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  struct Mounted {
    fs::path at;
    ~Mounted() {
      if (!at.empty()) (void)std::system(("umount -l " + at.string() + " 2>/dev/null").c_str());
    }
  };
  struct Way {
    const char* what;
    std::function<bool(const fs::path& sent, Mounted& mounted)> block;
    std::function<void(const fs::path& sent, Mounted& mounted)> unblock;
  };
  const Way ways[] = {
      {"not a folder",
       [](const fs::path& sent, Mounted&) {
         fs::create_directories(sent.parent_path());
         WriteFileBytes(sent, "in the way");
         return true;
       },
       [](const fs::path& sent, Mounted&) { fs::remove(sent); }},
      {"on another file system",
       [](const fs::path& sent, Mounted& mounted) {
         fs::create_directories(sent);
         if (std::system(("mount -t tmpfs -o size=1m tmpfs " + sent.string()).c_str()) != 0)
           return false;
         mounted.at = sent;
         return true;
       },
       [](const fs::path& sent, Mounted& mounted) {
         EXPECT_EQ(std::system(("umount " + sent.string()).c_str()), 0);
         mounted.at.clear();
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    NewRun();
    Mounted mounted;
    if (!way.block(sent, mounted)) {
      ADD_FAILURE() << "needs root to mount a file system of its own";
      continue;
    }
    run->AddChannel({.inputFolder = in.string(), .printer = queue.Name()});
    const std::string bytes = std::string("kept back ") + way.what;
    const auto printed = [&] {
      int times = 0;
      for (const auto& job : testspooler::CapturedJobs(queue.Name())) times += job.data == bytes;
      return times;
    };
    WriteFileBytes(in / "a.prn", bytes);
    run->Start();
    const std::string told =
        "ERROR File a.prn is not printed because no copy of it can be kept in " + sent.string() +
        " until its printer completes it: ";
    ASSERT_TRUE(WaitUntil([&] { return run->Messages().CountStartingWith(told) == 1; }))
        << ::testing::PrintToString(Errors());
    // Passes go by: the file stays unprinted, told once.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_TRUE(fs::exists(in / "a.prn"));
    EXPECT_EQ(printed(), 0);
    EXPECT_EQ(run->Messages().CountStartingWith(told), 1);

    way.unblock(sent, mounted);
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(in / "a.prn"); }));
    ASSERT_TRUE(WaitUntil([&] { return FilesIn(sent).empty(); }));
    EXPECT_EQ(printed(), 1);
    run->Stop();
  }
}

// CUPS keeps a bounded number of jobs and forgets the oldest completed ones first: while 100 jobs
// of held copies wait on a printer, further files wait in their folders, so that a completed job
// is still known when it is followed.
TEST_F(ConfirmedPrinting, AtMostAHundredJobsOfHeldCopiesWaitOnAPrinter) {
  ScopedQueue queue(ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  ASSERT_TRUE(testspooler::RunTool("cupsdisable " + queue.Name()));
  run->AddChannel({.inputFolder = in.string(), .printer = queue.Name()});
  for (int i = 0; i < 103; ++i) WriteFileBytes(in / ("w" + std::to_string(i) + ".prn"), "w");
  run->Start();
  const std::string told = "Printer " + queue.Name() +
                           " has 100 jobs of printed files waiting; further files wait in their "
                           "folders until some of them are completed";
  ASSERT_TRUE(WaitUntil([&] { return run->Messages().Count(told) == 1; }, std::chrono::seconds(60)))
      << ::testing::PrintToString(Errors());
  // Passes go by: three files wait, and the line is not told again.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  EXPECT_EQ(FilesIn(in).size(), 3u);
  EXPECT_EQ(testspooler::ActiveJobs(queue.Name()).size(), 100u);
  EXPECT_EQ(run->Messages().Count(told), 1);
  // A test printout gets its answer, not silence.
  run->Stop();
  run->Kernel().ScanChannelFolder(0, true);
  EXPECT_EQ(run->Messages().CountStartingWith(told + " (file " + in.string() + "/w"), 1);
  EXPECT_EQ(FilesIn(in).size(), 3u);
  run->Start();

  ASSERT_TRUE(testspooler::RunTool("cupsenable " + queue.Name()));
  ASSERT_TRUE(WaitUntil([&] { return FilesIn(in).empty() && FilesIn(sent).empty(); },
                        std::chrono::seconds(120)));
  EXPECT_EQ(testspooler::WaitForJobs(queue.Name(), 103).size(), 103u);
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

}  // namespace
