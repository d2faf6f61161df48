// Job processing and raw printing on the private CUPS daemon: copies, sequences, the success
// line, test runs, stop requests and failures raised inside a print path.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "Fixtures.h"
#include "KernelState.h"
#include "TempDir.h"
#include "TestSpooler.h"
#include "WrappedSpooler.h"
#include "kernel/Kernel.h"
#include "platform/Directory.h"
#include "platform/Path.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

namespace fs = std::filesystem;
using testspooler::ScopedQueue;

namespace {

// The real spooler, except that opening a printer throws from the given opening on: a failure
// raised inside a print path, as a decoder or canvas may raise one.
class ThrowingSpooler : public testspooler::WrappedSpooler {
 public:
  ThrowingSpooler(std::unique_ptr<platform::Spooler> real, int throwFrom)
      : WrappedSpooler(std::move(real)), throwFrom_(throwFrom) {}
  platform::Result<std::unique_ptr<platform::Printer>> OpenPrinter(
      const std::string& name, platform::PrinterAccess access) override {
    if (++opened_ >= throwFrom_) throw std::runtime_error("printer driver crashed");
    return WrappedSpooler::OpenPrinter(name, access);
  }

 private:
  int throwFrom_;
  int opened_ = 0;
};

class PrintJob : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    queue = std::make_unique<ScopedQueue>(ScopedQueue::Kind::Raw);
    ASSERT_TRUE(queue->Created());
    kernel = std::make_unique<C_Kernel>(app.AppDirectory());
    recorder.Attach(*kernel);
    fs::create_directory(app / "Temp");
    fs::create_directory(app / "in");
    channel = PrintChannel::Zero();
    channel.Copies.Set(1);
    channel.PrinterName.Set(platform::Utf8ToUtf16(queue->Name()));
    channel.InputFolder.Set(platform::Utf8ToUtf16((app / "in").string()));
  }
  // Runs one job on a file of the input folder with the channel as it is now.
  bool Job(const std::string& name, bool testRun = false) {
    StateOf(*kernel).CurrentChannel = channel;
    return kernel->ProcessPrintJob(platform::Path((app / "in" / name).string()),
                                   channel.PrinterName.Get(), platform::Utf8ToUtf16(name), testRun);
  }
  std::string LastMessage() const {
    auto texts = recorder.Texts();
    return texts.empty() ? std::string() : texts.back();
  }

  TempDir app;
  std::unique_ptr<ScopedQueue> queue;
  std::unique_ptr<C_Kernel> kernel;
  MessageRecorder recorder;
  PrintChannel channel;
};

TEST_F(PrintJob, EveryCopyIsOneDocumentWithBothSequences) {
  channel.Copies.Set(3);
  channel.StartSequence.Set("[27]E");
  channel.StopSequence.Set("[12]");
  std::string data(20000, '\x1B');  // twice the buffer: two full reads and one of 0 bytes
  WriteFileBytes(app / "in" / "twice.prn", data);
  ASSERT_TRUE(Job("twice.prn")) << LastMessage();
  auto jobs = testspooler::WaitForJobs(queue->Name(), 3);
  ASSERT_EQ(jobs.size(), 3u);
  for (auto& job : jobs) {
    EXPECT_EQ(job.data,
              "\x1B"
              "E" +
                  data + "\x0C");
    EXPECT_EQ(job.meta["title"], "Spoolwatch File");
  }
  EXPECT_EQ(kernel->JobCopies(), 0);
  EXPECT_FALSE(fs::exists(app / "in" / "twice.prn"));
  EXPECT_FALSE(fs::exists(app / "Temp" / "printfile.prn"));
  EXPECT_EQ(LastMessage(), "File was successfully sent to printer ");
}

TEST_F(PrintJob, EmptyFilePrintsItsSequencesOrNothingAtAll) {
  channel.StartSequence.Set("A[0]B");  // only A: the zero byte ends the sequence
  WriteFileBytes(app / "in" / "empty.txt", "");
  ASSERT_TRUE(Job("empty.txt")) << LastMessage();
  auto jobs = testspooler::WaitForJobs(queue->Name(), 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].data, "A");
  // The backend writes the data before the server calls the job completed.
  EXPECT_EQ(testspooler::WaitForJobEnd(jobs[0].id), testspooler::kJobCompleted);

  // Without sequences there is not a byte to print; the file must not stop its channel.
  channel.StartSequence.Set("[27");  // unclosed: empty
  WriteFileBytes(app / "in" / "empty2.txt", "");
  EXPECT_TRUE(Job("empty2.txt")) << LastMessage();
  EXPECT_FALSE(fs::exists(app / "in" / "empty2.txt"));
  EXPECT_TRUE(testspooler::ActiveJobs(queue->Name()).empty());
  EXPECT_EQ(testspooler::CapturedJobs(queue->Name()).size(), 1u);
}

TEST_F(PrintJob, SuccessLineNamesFileAndPrinterWhenAsked) {
  StateOf(*kernel).LogFilename = true;
  StateOf(*kernel).LogPrinter = true;
  WriteFileBytes(app / "in" / "a.txt", "a");
  ASSERT_TRUE(Job("a.txt"));
  EXPECT_EQ(LastMessage(), "File a.txt was successfully sent to printer " + queue->Name());
  StateOf(*kernel).LogFilename = false;
  WriteFileBytes(app / "in" / "b.txt", "b");
  ASSERT_TRUE(Job("b.txt"));
  EXPECT_EQ(LastMessage(), "File was successfully sent to printer " + queue->Name());
}

TEST_F(PrintJob, FailedTestRunDeletesItsFileUnlessStillBeingWritten) {
  channel.PrinterName.Set(u"no-such-queue");
  WriteFileBytes(app / "test.prn", "t");
  ASSERT_TRUE(kernel->PlaceTestFile(u"test.prn", platform::Utf8ToUtf16((app / "in").string())));
  EXPECT_FALSE(Job("test.prn", true));
  EXPECT_EQ(LastMessage(),
            "ERROR The target printer no-such-queue is currently not defined (file " +
                (app / "in" / "test.prn").string() + ")");
  EXPECT_FALSE(fs::exists(app / "in" / "test.prn"));

  // Outside a test run the file stays.
  WriteFileBytes(app / "in" / "real.prn", "r");
  EXPECT_FALSE(Job("real.prn", false));
  EXPECT_TRUE(fs::exists(app / "in" / "real.prn"));

  // A read-only file is not complete and is never deleted, in a test run too.
  WriteFileBytes(app / "in" / "ro.prn", "r");
  fs::permissions(app / "in" / "ro.prn", fs::perms::owner_read);
  EXPECT_FALSE(Job("ro.prn", true));
  EXPECT_EQ(LastMessage(), "ERROR Print-file " + (app / "in" / "ro.prn").string() +
                               " is read-only and is not printed: allow writing to it, or take "
                               "it out of the folder");
  EXPECT_TRUE(fs::exists(app / "in" / "ro.prn"));
}

TEST_F(PrintJob, MissingTempFolderFailsTheCopyAndKeepsTheFile) {
  fs::remove(app / "Temp");
  WriteFileBytes(app / "in" / "a.txt", "a");
  EXPECT_FALSE(Job("a.txt"));
  EXPECT_EQ(LastMessage(), "Print-file " + (app / "in" / "a.txt").string() +
                               " couldn't be moved to the temporary directory. Error=2");
  EXPECT_TRUE(fs::exists(app / "in" / "a.txt"));
}

TEST_F(PrintJob, StopRequestBeforeTheFirstCopyKeepsTheFile) {
  WriteFileBytes(app / "in" / "a.txt", "a");
  kernel->RequestStop();
  EXPECT_FALSE(Job("a.txt"));
  EXPECT_TRUE(fs::exists(app / "in" / "a.txt"));
  EXPECT_TRUE(testspooler::CapturedJobs(queue->Name()).empty());
  EXPECT_EQ(LastMessage(),
            "Printing of a.txt was stopped before it was complete; the file stays in the folder");

  // The folder scan ends before the next file while a stop is requested.
  StateOf(*kernel).CurrentChannel = PrintChannel::Zero();
  StateOf(*kernel).ChannelTable.EnsureRoomFor(1);
  StateOf(*kernel).ChannelTable[0] = channel;
  StateOf(*kernel).ChannelCount = 1;
  recorder.entries.clear();
  kernel->ScanChannelFolder(0, false);
  EXPECT_TRUE(recorder.entries.empty());
  EXPECT_TRUE(fs::exists(app / "in" / "a.txt"));
  EXPECT_TRUE(kernel->FolderScanIdle());
}

TEST_F(PrintJob, FailureRaisedInAPrintPathEndsOnlyThatJob) {
  // The printer check opens the printer once; the raw path's opening throws.
  kernel->UseSpooler(std::make_unique<ThrowingSpooler>(platform::MakeSystemSpooler(), 2));
  StateOf(*kernel).ChannelTable.EnsureRoomFor(1);
  StateOf(*kernel).ChannelTable[0] = channel;
  StateOf(*kernel).ChannelCount = 1;
  WriteFileBytes(app / "in" / "a.txt", "a");
  kernel->ScanChannelFolder(0, true);
  EXPECT_EQ(LastMessage(), "ERROR Printing a.txt failed: printer driver crashed");
  EXPECT_TRUE(fs::exists(app / "in" / "a.txt"));  // kept, in a test run too
  EXPECT_TRUE(kernel->JobFailed());
  EXPECT_TRUE(kernel->FolderScanIdle());
}

TEST_F(PrintJob, FolderScanSkipsThumbsDbAndRefusesTheRoot) {
  StateOf(*kernel).ChannelTable.EnsureRoomFor(1);
  StateOf(*kernel).ChannelTable[0] = channel;
  StateOf(*kernel).ChannelCount = 1;
  WriteFileBytes(app / "in" / "Thumbs.db", "thumbs");
  WriteFileBytes(app / "in" / "thumbs.DB", "other case");
  kernel->ScanChannelFolder(0, false);
  EXPECT_TRUE(fs::exists(app / "in" / "Thumbs.db"));
  EXPECT_FALSE(fs::exists(app / "in" / "thumbs.DB"));
  auto jobs = testspooler::WaitForJobs(queue->Name(), 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].data, "other case");
  EXPECT_EQ(platform::Utf16ToUtf8(StateOf(*kernel).CurrentFolder), (app / "in").string() + "/");

  recorder.entries.clear();
  for (const char16_t* root : {u"/", u"//", u""}) {
    StateOf(*kernel).ChannelTable[0].InputFolder.Set(root);
    kernel->ScanChannelFolder(0, false);
    EXPECT_TRUE(kernel->FolderScanIdle());
  }
  EXPECT_TRUE(recorder.entries.empty()) << recorder.Texts().front();
}

// A file that fails for itself keeps only itself back: the pass goes on to the files listed after
// it, and the file is named once. A failure of the printer or spooler would fail every file: the
// pass ends at the first, with one line.
TEST_F(PrintJob, FailingFileHoldsBackOnlyItselfAndAPrinterFailureEndsThePass) {
  StateOf(*kernel).ChannelTable.EnsureRoomFor(1);
  StateOf(*kernel).ChannelCount = 1;
  const fs::path in = app / "in";
  std::unique_ptr<std::ofstream> writer;
  struct Case {
    const char* what;
    std::string bad;                // the failing file's name
    std::function<void()> arrange;  // makes it (or the printer) fail
    bool printerFault;              // the pass ends
    std::string lineStart;          // of the one line
  };
  const std::vector<Case> cases = {
      {"read-only file", "bad.prn",
       [&] {
         WriteFileBytes(in / "bad.prn", "read-only");
         fs::permissions(in / "bad.prn", fs::perms::owner_read);
       },
       false, "ERROR Print-file " + (in / "bad.prn").string() + " is read-only"},
      {"file still being written", "bad.prn",
       [&] {
         writer = std::make_unique<std::ofstream>(in / "bad.prn", std::ios::binary);
         *writer << "half" << std::flush;
       },
       false, "Print-file not yet complete. Wait for next cycle...."},
      {"picture that cannot be decoded", "bad.jpg",
       [&] { WriteFileBytes(in / "bad.jpg", "no JPEG at all"); }, false,
       "ERROR Printing bad.jpg failed: "},
      {"queue missing", "bad.prn",
       [&] {
         WriteFileBytes(in / "bad.prn", "fine");
         StateOf(*kernel).ChannelTable[0].PrinterName.Set(u"no-such-queue");
       },
       true, "ERROR The target printer no-such-queue is currently not defined"},
      {"queue rejecting jobs", "bad.prn",
       [&] {
         WriteFileBytes(in / "bad.prn", "fine");
         ASSERT_TRUE(testspooler::RunTool("cupsreject " + queue->Name()));
       },
       true, "ERROR Couldn't start binary file API-printing on " + queue->Name()},
  };
  const std::vector<std::string> good = {"g1.prn", "g2.prn", "g3.prn", "g4.prn"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StateOf(*kernel).ChannelTable[0] = channel;
    WriteFileBytes(in / good[0], good[0]);
    WriteFileBytes(in / good[1], good[1]);
    c.arrange();
    WriteFileBytes(in / good[2], good[2]);
    WriteFileBytes(in / good[3], good[3]);
    // The failing file must come before a good one in the folder's own order to show anything.
    std::vector<std::string> order;
    for (auto listing = platform::RegularFileListing::Open(in.string()); listing;) {
      std::string name;
      while (listing->Next(name)) order.push_back(name);
      break;
    }
    ASSERT_EQ(order.size(), 5u);
    ASSERT_NE(order.back(), c.bad) << "listed last";
    const std::size_t before = testspooler::CapturedJobs(queue->Name()).size();
    recorder.entries.clear();
    kernel->ScanChannelFolder(0, false);
    const std::vector<std::string> texts = recorder.Texts();
    const auto failures = std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
      return t.find("successfully") == std::string::npos;
    });
    EXPECT_EQ(failures, 1) << testing::PrintToString(texts);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
      return t.rfind(c.lineStart, 0) == 0;
    })) << testing::PrintToString(texts);
    EXPECT_TRUE(fs::exists(in / c.bad));
    if (c.printerFault) {
      EXPECT_EQ(texts.size(), 1u);
      for (const std::string& name : good) EXPECT_TRUE(fs::exists(in / name)) << name;
      EXPECT_EQ(testspooler::CapturedJobs(queue->Name()).size(), before);
    } else {
      for (const std::string& name : good) EXPECT_FALSE(fs::exists(in / name)) << name;
      EXPECT_EQ(testspooler::WaitForJobs(queue->Name(), before + 4).size(), before + 4);
    }
    writer.reset();
    ASSERT_TRUE(testspooler::RunTool("cupsaccept " + queue->Name()));
    fs::remove_all(in);
    fs::create_directory(in);
  }
}

TEST_F(PrintJob, FileNameThatIsNoUtf8PrintsAndIsRemoved) {
  // Linux file names are bytes; a name from an old system must not hold its channel back.
  StateOf(*kernel).ChannelTable.EnsureRoomFor(1);
  StateOf(*kernel).ChannelTable[0] = channel;
  StateOf(*kernel).ChannelCount = 1;
  const std::string name = "caf\xE9 \xFF.txt";
  WriteFileBytes(app / "in" / name, "latin-1 name");
  kernel->ScanChannelFolder(0, false);
  auto jobs = testspooler::WaitForJobs(queue->Name(), 1);
  ASSERT_EQ(jobs.size(), 1u) << LastMessage();
  EXPECT_EQ(jobs[0].data, "latin-1 name");
  EXPECT_FALSE(fs::exists(app / "in" / name)) << LastMessage();
}

}  // namespace

// A file that stays in its folder failing the same way at every pass is logged once; its lines
// name it and say why where the system said why.
TEST_F(PrintJob, StuckFileIsLoggedOncePerChangeNamedAndWithItsReason) {
  const std::string path = (app / "in" / "stuck.prn").string();
  WriteFileBytes(path, "s");
  fs::permissions(path, fs::perms::owner_read);
  const std::string readOnly = "ERROR Print-file " + path +
                               " is read-only and is not printed: allow writing to it, or take "
                               "it out of the folder";
  for (int pass = 0; pass < 5; ++pass) EXPECT_FALSE(Job("stuck.prn"));
  EXPECT_EQ(std::vector<std::string>{readOnly}, recorder.Texts());

  // The file changes: logged again.
  fs::permissions(path, fs::perms::owner_all);
  WriteFileBytes(path, "changed");
  fs::permissions(path, fs::perms::owner_read);
  for (int pass = 0; pass < 3; ++pass) EXPECT_FALSE(Job("stuck.prn"));
  EXPECT_EQ(std::vector<std::string>({readOnly, readOnly}), recorder.Texts());

  // The error changes: logged again, with the reason the spooler gave.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string expected;
  };
  const std::string file = " (file " + path + ")";
  const Case cases[] = {
      {"queue rejecting jobs",
       [&] {
         fs::permissions(path, fs::perms::owner_all);
         ASSERT_TRUE(testspooler::RunTool("cupsreject " + queue->Name()));
       },
       "ERROR Couldn't start binary file API-printing on " + queue->Name() +
           ": the printer queue does not accept jobs ("},
      {"spooler out of reach",
       [&] { kernel->UseSpooler(platform::MakeSystemSpooler((app / "no-cupsd.sock").string())); },
       "ERROR The target printer " + queue->Name() +
           " is currently not defined: the print spooler (cupsd) at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    recorder.entries.clear();
    for (int pass = 0; pass < 3; ++pass) EXPECT_FALSE(Job("stuck.prn"));
    const std::vector<std::string> texts = recorder.Texts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(0u, texts[0].find(c.expected)) << texts[0];
    EXPECT_EQ(file, texts[0].substr(texts[0].size() - file.size())) << texts[0];
  }
  EXPECT_NE(std::string::npos, recorder.Texts()[0].find("cannot be reached"));
  EXPECT_TRUE(fs::exists(path));
  ASSERT_TRUE(testspooler::RunTool("cupsaccept " + queue->Name()));
}

namespace {

// Waits until none of the queue's jobs is waiting or printing any more.
bool WaitUntilNoActiveJobs(const std::string& queue) {
  for (int i = 0; i < 600; ++i) {
    if (testspooler::ActiveJobs(queue).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A channel file asking for more copies than the window allows prints that many at most, and says
// so once, not at every pass.
TEST_F(PrintJob, CopiesBeyondTheWindowsLimitAreHeldThere) {
  for (int32_t asked : {150, std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(asked);
    channel.Copies.Set(asked);
    StateOf(*kernel).ChannelTable.Reset(1);
    StateOf(*kernel).ChannelTable[0] = channel;
    StateOf(*kernel).ChannelCount = 1;
    recorder.entries.clear();
    const std::size_t before = testspooler::CapturedJobs(queue->Name()).size();
    WriteFileBytes(app / "in" / "many.prn", "x");
    ASSERT_TRUE(kernel->ActivateChannel(0));
    ASSERT_EQ(kernel->CurrentChannel().Copies.Get(), 100);
    ASSERT_TRUE(kernel->ProcessPrintJob(platform::Path((app / "in" / "many.prn").string()),
                                        channel.PrinterName.Get(), u"many.prn", false))
        << LastMessage();
    ASSERT_EQ(testspooler::WaitForJobs(queue->Name(), before + 100).size(), before + 100);
    // Ended, so that the next file is not held back behind 100 waiting jobs.
    ASSERT_TRUE(WaitUntilNoActiveJobs(queue->Name()));
    // The next pass holds the count again without a second line.
    ASSERT_TRUE(kernel->ActivateChannel(0));
    EXPECT_EQ(kernel->CurrentChannel().Copies.Get(), 100);
    const std::string line = "ERROR Print channel 0 asks for " + std::to_string(asked) +
                             " copies; 100 are printed, the most a channel may ask for";
    EXPECT_EQ(recorder.Texts(),
              (std::vector<std::string>{line, "File was successfully sent to printer "}));
  }
}

}  // namespace
