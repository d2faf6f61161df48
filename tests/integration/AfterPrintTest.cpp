// The after-print step under faults, on the private CUPS daemon: a file that could not leave its
// folder is not printed, one that could not leave it after printing is printed once, a test
// printout deletes only the file it placed, a full disk leaves nothing half-written, and no
// write follows a link someone planted in an archive folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "KernelState.h"
#include "PdfFromObjects.h"
#include "PrivateMount.h"
#include "TempDir.h"
#include "TestSpooler.h"
#include "imaging/ImageWriters.h"
#include "kernel/Kernel.h"
#include "kernel/WindowLink.h"
#include "platform/FileCompleteness.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "printing/AfterPrint.h"

namespace fs = std::filesystem;
using testspooler::ScopedQueue;

namespace {

constexpr uid_t kNobody = 65534;

// The window's stop button, pressed while the kernel pumps the window's events (as it does in
// every retry pause).
class StopOnPump : public WindowLink {
 public:
  explicit StopOnPump(C_Kernel& kernel) : kernel_(kernel) {}
  void PumpMessages() override { kernel_.RequestStop(); }
  void AppendLogView(const std::u16string&, bool) override {}
  void ShowStatus(const std::u16string&) override {}
  void SetCpuGaugeGrey() override {}

 private:
  C_Kernel& kernel_;
};

// Names in a folder, sorted.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool IsStampedName(const std::string& name, const std::string& fileName) {
  return name.size() == 18 + fileName.size() &&
         std::all_of(name.begin(), name.begin() + 17,
                     [](char c) { return c >= '0' && c <= '9'; }) &&
         name.substr(17) == " " + fileName;
}

// Members are public: the case tables set up their folders through them.
class AfterPrint : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    queue = std::make_unique<ScopedQueue>(ScopedQueue::Kind::Raw);
    ASSERT_TRUE(queue->Created());
    fs::create_directory(app / "Temp");
    fs::create_directory(in);
    channel = ScannedChannel(in.string(), queue->Name());
    Restart();
  }
  // A new kernel on the same application directory, as after a restart of the program.
  void Restart() {
    kernel = std::make_unique<C_Kernel>(app.AppDirectory());
    recorder.Attach(*kernel);
    kernel->ReplaceChannels({channel});
  }
  void MoveTo(const fs::path& archive) {
    channel.MoveAfterPrint = 1;
    channel.ArchiveFolder.Set(platform::Utf8ToUtf16(archive.string()));
    kernel->OverwriteChannel(0, channel);
  }
  bool Job(const std::string& name, bool testRun = false) {
    StateOf(*kernel).CurrentChannel = channel;
    return kernel->ProcessPrintJob(platform::Path((in / name).string()), channel.PrinterName.Get(),
                                   platform::Utf8ToUtf16(name), testRun);
  }
  std::string LastMessage() const {
    auto texts = recorder.Texts();
    return texts.empty() ? std::string() : texts.back();
  }
  std::size_t Printed() const { return testspooler::CapturedJobs(queue->Name()).size(); }

  TempDir app;
  fs::path in = app / "in";
  std::unique_ptr<ScopedQueue> queue;
  std::unique_ptr<C_Kernel> kernel;
  MessageRecorder recorder;
  PrintChannel channel;
};

// A file whose after-print step cannot succeed is refused before it is copied or printed, with
// one line naming the file and the cause.
TEST_F(AfterPrint, FileThatCouldNotLeaveItsFolderIsNotPrinted) {
  struct Case {
    const char* what;
    std::function<fs::path(AfterPrint&)> archive;  // set up; empty path: delete after print
    std::string cause;                             // {app} stands for the folder of the test
  };
  const std::vector<Case> cases = {
      {"missing archive folder", [](AfterPrint& t) { return t.app / "missing"; },
       "the archive folder {app}/missing does not exist"},
      {"archive that is a file",
       [](AfterPrint& t) {
         WriteFileBytes(t.app / "afile", "x");
         return t.app / "afile";
       },
       "the archive folder {app}/afile is not a folder"},
      {"archive that is the input folder", [](AfterPrint& t) { return t.in; },
       "the archive folder {app}/in is the input folder"},
      {"archive that is the input folder, written another way",
       [](AfterPrint& t) { return t.app / "Temp" / ".." / "in" / "."; },
       "the archive folder {app}/Temp/../in/. is the input folder"},
      {"archive inside the input folder",
       [](AfterPrint& t) {
         fs::create_directory(t.in / "done");
         return t.in / "done";
       },
       "the archive folder {app}/in/done lies inside the input folder"},
      {"archive that is Temp through a link, for a file named like the temporary file",
       [](AfterPrint& t) {
         fs::create_directory_symlink(t.app / "Temp", t.app / "templink");
         return t.app / "templink";
       },
       "the archive destination is the temporary print file {app}/Temp/printfile.prn"},
      {"archive that is Temp with a doubled separator",
       [](AfterPrint& t) { return fs::path(t.app.Path().string() + "//Temp"); },
       "the archive destination is the temporary print file {app}/Temp/printfile.prn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "printfile.prn";
    WriteFileBytes(in / name, "user data");
    MoveTo(c.archive(*this));
    recorder.entries.clear();
    EXPECT_FALSE(Job(name));
    std::string cause = c.cause;
    cause.replace(cause.find("{app}"), 5, app.Path().string());
    EXPECT_EQ(recorder.Texts(),
              std::vector<std::string>{
                  "ERROR File " + name +
                  " is not printed because it couldn't be moved afterwards: " + cause});
    EXPECT_EQ(ReadFileBytes(in / name), "user data");
    EXPECT_FALSE(fs::exists(app / "Temp" / name)) << "copied for printing";
  }
  EXPECT_EQ(Printed(), 0u);
}

// An archive folder that is, or lies inside, another channel's input folder would have that
// channel print what this one archived, and archive it back: refused like the channel's own
// input folder, before anything is printed. Two channels archiving into each other's folders
// print nothing and name every file once.
TEST_F(AfterPrint, ArchiveIntoAnyChannelsInputFolderIsRefused) {
  const fs::path other = app / "other";
  fs::create_directories(other / "sub");
  PrintChannel second = ScannedChannel(other.string(), queue->Name());
  struct Case {
    fs::path archive;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {other, "the archive folder " + other.string() + " is the input folder of print channel 2"},
      {other / "sub", "the archive folder " + (other / "sub").string() +
                          " lies inside the input folder of print channel 2"},
      {app / "Temp" / ".." / "other", "the archive folder " + (app / "Temp").string() +
                                          "/../other is the input folder of print channel 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive.string());
    channel.MoveAfterPrint = 1;
    channel.ArchiveFolder.Set(platform::Utf8ToUtf16(c.archive.string()));
    kernel->ReplaceChannels({channel, second});
    EXPECT_EQ(
        platform::Utf16ToUtf8(kernel->ArchiveWarning(channel)),
        "Printed files of this channel can't be archived, so none will be printed: " + c.cause);
    WriteFileBytes(in / "a.prn", "a");
    recorder.entries.clear();
    EXPECT_FALSE(Job("a.prn"));
    EXPECT_EQ(recorder.Texts(),
              std::vector<std::string>{"ERROR File a.prn is not printed because it couldn't be "
                                       "moved afterwards: " +
                                       c.cause});
    EXPECT_EQ(ReadFileBytes(in / "a.prn"), "a");
  }

  // The loop: each channel archives into the other's input folder.
  fs::remove(in / "a.prn");
  second.MoveAfterPrint = 1;
  second.ArchiveFolder.Set(platform::Utf8ToUtf16(in.string()));
  channel.ArchiveFolder.Set(platform::Utf8ToUtf16(other.string()));
  kernel->ReplaceChannels({channel, second});
  for (const char* name : {"one.prn", "two.prn"}) {
    WriteFileBytes(in / name, name);
    WriteFileBytes(other / name, name);
  }
  recorder.entries.clear();
  for (int pass = 0; pass < 3; ++pass) {
    kernel->ScanChannelFolder(0, false);
    kernel->ScanChannelFolder(1, false);
  }
  const std::vector<std::string> texts = recorder.Texts();
  EXPECT_EQ(texts.size(), 4u) << testing::PrintToString(texts);
  struct Side {
    fs::path folder;
    fs::path archive;
    const char* archivesInto;  // the channel whose folder that is
  };
  for (const Side& side : {Side{in, other, "2"}, Side{other, in, "1"}}) {
    for (const std::string name : {"one.prn", "two.prn"}) {
      EXPECT_EQ(ReadFileBytes(side.folder / name), name);
      const std::string line = "ERROR File " + name +
                               " is not printed because it couldn't be moved afterwards: the "
                               "archive folder " +
                               side.archive.string() + " is the input folder of print channel " +
                               side.archivesInto;
      EXPECT_EQ(std::count(texts.begin(), texts.end(), line), 1) << line;
    }
  }
  EXPECT_EQ(Printed(), 0u);
}

// Two active channels on one input folder: the save's warning, and one line at activation, not
// one at every pass; none while one of them is inactive.
TEST_F(AfterPrint, TwoActiveChannelsOnOneInputFolderAreToldOnce) {
  PrintChannel second = ScannedChannel((app / "Temp" / ".." / "in").string(), queue->Name());
  second.Active = 0;
  kernel->ReplaceChannels({channel, second});
  EXPECT_EQ(kernel->SharedInputWarning(0), u"");
  second.Active = 1;
  kernel->ReplaceChannels({channel, second});
  const std::string line =
      "Print channel 1 takes files from the same input folder as print "
      "channel 2 (" +
      in.string() + "): each file is printed by whichever lists it first";
  EXPECT_EQ(platform::Utf16ToUtf8(kernel->SharedInputWarning(0)), line);
  recorder.entries.clear();
  for (int pass = 0; pass < 3; ++pass) {
    WriteFileBytes(in / "a.prn", "a");
    kernel->ScanChannelFolder(0, false);
    kernel->ScanChannelFolder(1, false);
    EXPECT_FALSE(fs::exists(in / "a.prn"));
  }
  const std::vector<std::string> texts = recorder.Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), line), 1) << testing::PrintToString(texts);
  EXPECT_EQ(testspooler::WaitForJobs(queue->Name(), 3).size(), 3u);
}

TEST_F(AfterPrint, ReadOnlyArchiveFolderIsRefusedBeforePrinting) {
  fs::create_directory(app / "ro");
  PrivateMount readOnly = PrivateMount::Tmpfs(app / "ro", "size=64k", true);
  if (!readOnly.Made()) GTEST_SKIP() << readOnly.Why();
  MoveTo(app / "ro");
  WriteFileBytes(in / "a.prn", "a");
  EXPECT_FALSE(Job("a.prn"));
  EXPECT_EQ(LastMessage(),
            "ERROR File a.prn is not printed because it couldn't be moved "
            "afterwards: the archive folder " +
                (app / "ro").string() + " is not writable (Read-only file system)");
  EXPECT_TRUE(fs::exists(in / "a.prn"));
  EXPECT_FALSE(fs::exists(app / "Temp" / "printfile.prn"));
}

// Rights that only an unprivileged service account meets: the job runs in a child process as
// "nobody", like a service whose unit names a user.
TEST_F(AfterPrint, FolderThatDoesNotLetTheAccountRemoveTheFileIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up files of another user";
  struct Case {
    const char* what;
    fs::perms folderMode;
    uid_t fileOwner;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"folder without write permission", fs::perms(0755), kNobody,
       "the folder {in} doesn't allow removing files from it (Permission denied)"},
      {"sticky drop folder, file of another user", fs::perms(01777), 0,
       "in the folder {in} only a file's owner may remove it (sticky bit) and the file belongs "
       "to another user"},
  };
  fs::permissions(app.Path(), fs::perms(0755));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::permissions(in, c.folderMode);
    WriteFileBytes(in / "a.prn", "a");
    fs::permissions(in / "a.prn", fs::perms(0666));
    ASSERT_EQ(0, chown((in / "a.prn").c_str(), c.fileOwner, c.fileOwner));
    // No lease on another user's file: the completeness test takes it once it has been quiet.
    if (c.fileOwner != kNobody) {
      std::this_thread::sleep_for(std::chrono::milliseconds(platform::kCompletenessQuietMs + 200));
    }
    int pipeFds[2];
    ASSERT_EQ(0, pipe(pipeFds));
    StateOf(*kernel).CurrentChannel = channel;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
      const bool printed = kernel->ProcessPrintJob(platform::Path((in / "a.prn").string()),
                                                   channel.PrinterName.Get(), u"a.prn", false);
      const std::string message = platform::Utf16ToUtf8(kernel->JobMessage());
      if (write(pipeFds[1], message.data(), message.size()) < 0) _exit(4);
      _exit(printed ? 0 : 1);
    }
    close(pipeFds[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::string cause = c.cause;
    cause.replace(cause.find("{in}"), 4, in.string());
    EXPECT_EQ(
        message,
        "ERROR File a.prn is not printed because it couldn't be deleted afterwards: " + cause);
    EXPECT_TRUE(fs::exists(in / "a.prn"));
    fs::remove(in / "a.prn");
  }
  EXPECT_EQ(Printed(), 0u);
}

// A file that cannot be removed after all (here: a mount point, which unlink and rename refuse
// with EBUSY) is printed once, reported without the success line, and left alone while it stays
// as it was; changed, it prints again.
TEST_F(AfterPrint, FilePrintedButNotRemovedIsNotPrintedAgainWhileUnchanged) {
  struct Case {
    const char* what;
    bool move;
    bool stopDuringRetries;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"deletion ended by a stop request", false, true,
       "ERROR File a.prn was printed but couldn't be deleted: scanning was stopped before it "
       "succeeded (Device or resource busy)"},
      {"move that gives up after its retries", true, false,
       "ERROR File a.prn was printed but couldn't be moved: Device or resource busy"},
  };
  fs::create_directory(app / "archive");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.move) MoveTo(app / "archive");
    WriteFileBytes(app / "source.prn", "first");
    WriteFileBytes(in / "a.prn", "");
    PrivateMount busy = PrivateMount::Bind(app / "source.prn", in / "a.prn");
    if (!busy.Made()) GTEST_SKIP() << busy.Why();
    const std::size_t before = Printed();

    StopOnPump stop(*kernel);
    if (c.stopDuringRetries) kernel->AttachWindow(&stop);
    recorder.entries.clear();
    EXPECT_FALSE(Job("a.prn"));
    kernel->AttachWindow(nullptr);
    EXPECT_EQ(LastMessage(), c.message);
    for (const std::string& line : recorder.Texts()) {
      EXPECT_EQ(line.find("successfully"), std::string::npos) << line;
    }
    ASSERT_EQ(testspooler::WaitForJobs(queue->Name(), before + 1).size(), before + 1);

    // The scanning loop ends on the stop request, which clears it.
    kernel->StopScanning();

    // Later passes skip it without a word, after a restart too.
    recorder.entries.clear();
    kernel->ScanChannelFolder(0, false);
    kernel->ScanChannelFolder(0, false);
    Restart();
    kernel->ScanChannelFolder(0, false);
    EXPECT_TRUE(recorder.entries.empty()) << testing::PrintToString(recorder.Texts());
    EXPECT_EQ(Printed(), before + 1);
    EXPECT_EQ(Entries(app / "archive"), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(in / "a.prn"), "first");

    // New content is a new file: printed again.
    busy.Release();
    WriteFileBytes(in / "a.prn", "second, longer");
    kernel->ScanChannelFolder(0, false);
    const auto jobs = testspooler::WaitForJobs(queue->Name(), before + 2);
    ASSERT_EQ(jobs.size(), before + 2);
    EXPECT_EQ(jobs.back().data, "second, longer");
    EXPECT_EQ(Entries(in), std::vector<std::string>{});
    // Nothing is remembered of it any more.
    EXPECT_EQ(ReadFileBytes(app / "PrintedNotRemoved.lst"),
              "Spoolwatch printed files not removed 1\n");
    fs::remove_all(app / "archive");
    fs::create_directory(app / "archive");
  }
}

// A file replaced at any step between being taken for printing and being removed (a new file
// renamed onto its name, or the file rewritten in place) is not the file printed: it stays in its
// folder, one line says so, and the next pass prints it as a new file, then removes it.
// The copy in Temp is printed through the descriptor it was written with: whoever gives its name
// to another file after the copy was made (a link to a secret, a different document) changes
// nothing of what is printed, on every print path.
TEST_F(AfterPrint, ACopyReplacedInTempAfterItWasMadeIsNotWhatIsPrinted) {
  struct Case {
    const char* name;
    std::string content;
    bool hqEngine;
  };
  const std::string pdf = PdfFromObjects(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
       "<< /Length 31 >>\nstream\n0 0 1 rg 10 10 100 100 re f\nendstream"});
  const Case cases[] = {
      {"a.prn", "the dropped document", false},
      {"a.bmp", fixtures::BmpBytes(fixtures::EightColourPattern(16, 8), fixtures::BmpKind::k24Bit),
       false},
      {"a.gif", fixtures::GifBytes(fixtures::EightColourPattern(16, 8), false), false},
      {"a.pdf", pdf, true},
      {"a.pdf", pdf, false},
  };
  // The SQ engine's module, as installed beside the program.
  fs::copy_file(PDFHANDLER_BIN, app / "pdfhandler.bin");
  const fs::path secret = app / "secret.txt";
  WriteFileBytes(secret, "root's secret, not a picture");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.hqEngine ? " (HQ)" : ""));
    StateOf(*kernel).UseHQengine = c.hqEngine;
    channel.PdfViaBitmap = 1;
    channel.PrinterDpiX.Set(100);
    channel.PrinterDpiY.Set(100);
    channel.PageWidthMm.Set(100);
    channel.PageHeightMm.Set(100);
    kernel->OverwriteChannel(0, channel);
    WriteFileBytes(in / c.name, c.content);
    const fs::path copy = app / "Temp" / ("printfile" + fs::path(c.name).extension().string());
    int swapped = 0;
    StateOf(*kernel).JobStepHook = [&](JobStep at) {
      if (at != JobStep::Copied || swapped++ > 0) return;
      ASSERT_EQ(ReadFileBytes(copy), c.content);
      fs::remove(copy);
      fs::create_symlink(secret, copy);
    };
    const std::size_t before = Printed();
    recorder.entries.clear();
    EXPECT_TRUE(Job(c.name)) << testing::PrintToString(recorder.Texts());
    StateOf(*kernel).JobStepHook = nullptr;
    ASSERT_EQ(swapped, 1);
    const auto jobs = testspooler::WaitForJobs(queue->Name(), before + 1);
    ASSERT_GT(jobs.size(), before);
    for (std::size_t i = before; i < jobs.size(); ++i)
      EXPECT_EQ(jobs[i].data.find("root's secret"), std::string::npos);
    if (std::string(c.name) == "a.prn") {
      EXPECT_EQ(jobs.back().data, c.content);
    }
    EXPECT_FALSE(fs::exists(in / c.name));
    fs::remove(copy);
  }
}

TEST_F(AfterPrint, ReplacedFileStaysAndIsPrintedAsANewFile) {
  struct Step {
    const char* what;
    JobStep at;
  };
  const Step steps[] = {{"during the copy into Temp", JobStep::Copying},
                        {"during printing", JobStep::Printed},
                        {"after its copy is held", JobStep::Held},
                        {"right before its removal", JobStep::Removing}};
  const std::string changedLine =
      "File a.prn was changed or replaced after it was taken for printing: it stays in the "
      "folder and is printed again as a new file";
  fs::create_directory(app / "archive");
  for (const bool archive : {false, true}) {
    for (const bool inPlace : {false, true}) {
      for (const Step& step : steps) {
        SCOPED_TRACE(std::string(archive ? "archive, " : "delete, ") +
                     (inPlace ? "rewritten in place " : "replaced by a rename ") + step.what);
        channel.MoveAfterPrint = archive ? 1 : 0;
        channel.ArchiveFolder.Set(platform::Utf8ToUtf16((app / "archive").string()));
        kernel->OverwriteChannel(0, channel);
        WriteFileBytes(in / "a.prn", "taken");
        const std::string newContent = inPlace ? "rewritten in place" : "renamed onto it";
        int replaced = 0;
        StateOf(*kernel).JobStepHook = [&](JobStep at) {
          if (at != step.at || replaced++ > 0) return;
          if (inPlace) {
            std::ofstream(in / "a.prn", std::ios::binary | std::ios::trunc) << newContent;
          } else {
            WriteFileBytes(app / "new.prn", newContent);
            fs::rename(app / "new.prn", in / "a.prn");
          }
        };
        const std::size_t before = Printed();
        // Written to while the copy read it, the file is one still being written: nothing of it
        // is printed yet.
        const bool torn = inPlace && step.at == JobStep::Copying;
        recorder.entries.clear();
        EXPECT_EQ(Job("a.prn"), !torn) << LastMessage();
        StateOf(*kernel).JobStepHook = nullptr;
        ASSERT_EQ(replaced, 1);
        ASSERT_TRUE(fs::exists(in / "a.prn")) << "the replacement was removed unprinted";
        EXPECT_EQ(ReadFileBytes(in / "a.prn"), newContent);
        const auto texts = recorder.Texts();
        if (torn) {
          EXPECT_EQ(texts, std::vector<std::string>{
                               "Print-file not yet complete. Wait for next cycle.... (file " +
                               (in / "a.prn").string() + ")"});
        } else {
          EXPECT_EQ(std::count(texts.begin(), texts.end(), changedLine), 1)
              << testing::PrintToString(texts);
          const auto jobs = testspooler::WaitForJobs(queue->Name(), before + 1);
          ASSERT_EQ(jobs.size(), before + 1);
          EXPECT_EQ(jobs.back().data, "taken");
        }
        EXPECT_EQ(Entries(app / "archive"), std::vector<std::string>{});

        // The next pass takes it as the new file it is.
        const std::size_t printed = before + (torn ? 1 : 2);
        kernel->ScanChannelFolder(0, false);
        const auto jobs = testspooler::WaitForJobs(queue->Name(), printed);
        ASSERT_EQ(jobs.size(), printed) << LastMessage();
        EXPECT_EQ(jobs.back().data, newContent);
        EXPECT_EQ(Entries(in), std::vector<std::string>{});
        if (archive) {
          EXPECT_EQ(ReadFileBytes(app / "archive" / "a.prn"), newContent);
          fs::remove(app / "archive" / "a.prn");
        }
      }
    }
  }
}

// The retries wait for a program that holds the file to let go; an error that cannot go away ends
// them at once (a file or folder gone, not a folder, a read-only file system):
// the file stays printed-but-not-removed with one line and no retry lines.
TEST_F(AfterPrint, ErrorThatCannotGoAwayEndsTheRetriesAtOnce) {
  std::unique_ptr<PrivateMount> readOnly;

  struct Case {
    const char* what;
    std::function<fs::path(AfterPrint&)> archive;  // empty path: delete after print
    std::function<void(AfterPrint&)> atRemoval;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"deletion of a file taken away", [](AfterPrint&) { return fs::path(); },
       [](AfterPrint& t) { fs::remove(t.in / "a.prn"); },
       "ERROR File a.prn was printed but couldn't be deleted: No such file or directory"},
      {"archive folder taken away", [](AfterPrint& t) { return t.app / "archive"; },
       [](AfterPrint& t) { fs::remove(t.app / "archive"); },
       "ERROR File a.prn was printed but couldn't be moved: No such file or directory"},
      // The folder the job opened is the one it moves into: gone, it takes nothing, and the file
      // in its place is never written.
      {"archive folder replaced by a file", [](AfterPrint& t) { return t.app / "archive"; },
       [](AfterPrint& t) {
         fs::remove(t.app / "archive");
         WriteFileBytes(t.app / "archive", "a file");
       },
       "ERROR File a.prn was printed but couldn't be moved: No such file or directory"},
      {"archive on a file system made read-only",
       [&readOnly](AfterPrint& t) {
         readOnly =
             std::make_unique<PrivateMount>(PrivateMount::Tmpfs(t.app / "archive", "size=64k"));
         EXPECT_TRUE(readOnly->Made()) << readOnly->Why();
         return t.app / "archive";
       },
       [&readOnly](AfterPrint&) { ASSERT_EQ(readOnly->RemountReadOnly(), ""); },
       "ERROR File a.prn was printed but couldn't be moved: Read-only file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(app / "archive");
    fs::create_directory(app / "archive");
    const fs::path archive = c.archive(*this);
    if (archive.empty()) {
      channel.MoveAfterPrint = 0;
      kernel->OverwriteChannel(0, channel);
    } else {
      MoveTo(archive);
    }
    WriteFileBytes(in / "a.prn", "a");
    StateOf(*kernel).JobStepHook = [&](JobStep at) {
      if (at == JobStep::Removing) c.atRemoval(*this);
    };
    const std::size_t before = Printed();
    recorder.entries.clear();
    EXPECT_FALSE(Job("a.prn"));
    StateOf(*kernel).JobStepHook = nullptr;
    readOnly.reset();
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{c.line});
    EXPECT_EQ(testspooler::WaitForJobs(queue->Name(), before + 1).size(), before + 1);
    fs::remove(in / "a.prn");
  }
}

// A time-stamped archive name keeps within the file system's name limit: the original name is
// shortened between whole UTF-8 characters and keeps its extension, unless the extension alone
// fills the room.
TEST(StampedArchiveName, KeepsWithinTheNameLimit) {
  const platform::LocalDateTime at{2026, 12, 14, 1, 2, 3, 4};
  const std::string stamp = "20261214010203004 ";
  const std::string umlauts = [] {
    std::string s;
    for (int i = 0; i < 130; ++i) s += "\xC3\xA4";  // 260 bytes of "ä"
    return s;
  }();
  struct Case {
    const char* what;
    std::string name;
    std::string expected;  // without the stamp
  };
  const std::vector<Case> cases = {
      {"short name", "a.prn", "a.prn"},
      {"name that just fits", std::string(237, 'n'), std::string(237, 'n')},
      {"255-byte name", std::string(251, 'n') + ".prn", std::string(233, 'n') + ".prn"},
      {"two-byte characters, cut between them", umlauts + ".pdf", umlauts.substr(0, 232) + ".pdf"},
      {"two-byte characters, odd room", "x" + umlauts + ".pdf",
       "x" + umlauts.substr(0, 232) + ".pdf"},
      {"extension that fills the room", "a." + std::string(250, 'x'), "a." + std::string(235, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stamped =
        platform::Path::FromUtf16(StampedArchiveName(at, platform::Path(c.name).Utf16())).Native();
    EXPECT_LE(stamped.size(), 255u);
    EXPECT_EQ(stamped, stamp + c.expected);
  }
}

// The names the file system's limit allows at their longest: a 255-byte name archived beside a
// namesake takes a shortened stamped name, and a file whose extension leaves no room for the
// temporary print file's name prints through a shortened one.
TEST_F(AfterPrint, LongestNamesArePrintedAndRemoved) {
  fs::create_directory(app / "archive");
  MoveTo(app / "archive");
  const std::string name = std::string(251, 'n') + ".prn";
  WriteFileBytes(app / "archive" / name, "namesake");
  WriteFileBytes(in / name, "long name");
  recorder.entries.clear();
  EXPECT_TRUE(Job(name)) << LastMessage();
  EXPECT_EQ(recorder.Texts().size(), 1u) << testing::PrintToString(recorder.Texts());
  std::vector<std::string> archived = Entries(app / "archive");
  ASSERT_EQ(archived.size(), 2u);
  const std::string stamped = archived[0] == name ? archived[1] : archived[0];
  EXPECT_EQ(stamped.size(), 255u);
  EXPECT_EQ(stamped.substr(stamped.size() - 4), ".prn");
  EXPECT_EQ(ReadFileBytes(app / "archive" / stamped), "long name");

  channel.MoveAfterPrint = 0;
  kernel->OverwriteChannel(0, channel);
  const std::string overlong = "a." + std::string(250, 'x');
  WriteFileBytes(in / overlong, "overlong extension");
  recorder.entries.clear();
  EXPECT_TRUE(Job(overlong)) << LastMessage();
  EXPECT_EQ(Entries(in), std::vector<std::string>{});
  const auto jobs = testspooler::WaitForJobs(queue->Name(), 2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs.back().data, "overlong extension");
}

// The memory of printed files left behind, as a restarted program finds it: an entry of a file
// that is still there unchanged keeps it from printing (any name, '%' and line breaks included);
// entries of files gone or changed, and damaged lines, are dropped.
TEST_F(AfterPrint, RememberedFilesAreReadBackAndWhatVanishedOrChangedIsDropped) {
  const std::string odd = "left%25 behind\nand 100%.prn";
  WriteFileBytes(in / odd, "printed before");
  WriteFileBytes(in / "changed.prn", "printed before");
  auto entry = [&](const std::string& name, int64_t sizeChange) {
    struct stat st {};
    EXPECT_EQ(lstat((in / name).c_str(), &st), 0);
    std::string escaped;
    for (char c : (in / name).string()) {
      escaped += c == '%' ? std::string("%25") : c == '\n' ? std::string("%0A") : std::string(1, c);
    }
    return std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' +
           std::to_string(st.st_size + sizeChange) + ' ' +
           std::to_string(int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec) + ' ' +
           escaped + '\n';
  };
  const std::string header = "Spoolwatch printed files not removed 1\n";
  const std::string kept = entry(odd, 0);
  WriteFileBytes(app / "PrintedNotRemoved.lst", header + "damaged line\n" + kept +
                                                    entry("changed.prn", 1) + "1 2 3 4 " +
                                                    (in / "gone.prn").string() + "\n");
  Restart();
  kernel->ScanChannelFolder(0, false);
  const auto jobs = testspooler::WaitForJobs(queue->Name(), 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].data, "printed before");
  EXPECT_EQ(Entries(in), std::vector<std::string>{odd});
  EXPECT_EQ(ReadFileBytes(app / "PrintedNotRemoved.lst"), header + kept);
  const auto texts = recorder.Texts();
  EXPECT_EQ(
      std::count_if(texts.begin(), texts.end(),
                    [](const std::string& t) { return t.rfind("ERROR Damaged lines", 0) == 0; }),
      1)
      << testing::PrintToString(texts);
}

// A test printout places its own file: Temp is made when missing, and a failed test run deletes
// that file only, never a user's file of the folder.
TEST_F(AfterPrint, TestPrintoutDeletesOnlyTheFileItPlaced) {
  WriteFileBytes(app / "TestFile.prn", "test page");
  fs::remove(app / "Temp");
  ASSERT_TRUE(kernel->PlaceTestFile(u"TestFile.prn", platform::Utf8ToUtf16(in.string())));
  EXPECT_TRUE(fs::is_directory(app / "Temp"));
  kernel->ScanChannelFolder(0, true);
  EXPECT_EQ(LastMessage(), "File was successfully sent to printer ");
  EXPECT_FALSE(fs::exists(in / "TestFile.prn"));
  ASSERT_EQ(testspooler::WaitForJobs(queue->Name(), 1).size(), 1u);

  struct Case {
    const char* what;
    std::function<void(AfterPrint&)> fault;
    std::string message;  // {in} stands for the input folder
  };
  const std::vector<Case> cases = {
      {"printer that does not exist",
       [](AfterPrint& t) { t.channel.PrinterName.Set(u"no-such-queue"); },
       "ERROR The target printer no-such-queue is currently not defined (file {in}/{name})"},
      {"Temp that vanished before the copy", [](AfterPrint& t) { fs::remove_all(t.app / "Temp"); },
       "Print-file {in}/{name} couldn't be moved to the temporary directory. Error=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PrintChannel good = channel;
    WriteFileBytes(in / "user.prn", "user's own");
    ASSERT_TRUE(kernel->PlaceTestFile(u"TestFile.prn", platform::Utf8ToUtf16(in.string())));
    c.fault(*this);
    for (const std::string name : {"user.prn", "TestFile.prn"}) {
      EXPECT_FALSE(Job(name, true));
      std::string message = c.message;
      if (message.find("{in}") != std::string::npos) {
        message.replace(message.find("{in}"), 4, in.string());
        message.replace(message.find("{name}"), 6, name);
      }
      EXPECT_EQ(LastMessage(), message);
    }
    EXPECT_EQ(ReadFileBytes(in / "user.prn"), "user's own");
    EXPECT_FALSE(fs::exists(in / "TestFile.prn"));
    channel = good;
    fs::create_directory(app / "Temp");
  }
  EXPECT_EQ(Printed(), 1u);
}

// A full disk stops a copy half-way: nothing half-written stays under a real name, the input
// file stays, and the next job is not blocked by anything left behind.
TEST_F(AfterPrint, FullDiskLeavesNoPartialCopy) {
  PrivateMount smallTemp = PrivateMount::Tmpfs(app / "Temp", "size=64k");
  if (!smallTemp.Made()) GTEST_SKIP() << smallTemp.Why();
  const std::string big(300 * 1024, 'b');
  WriteFileBytes(in / "big.prn", big);
  EXPECT_FALSE(Job("big.prn"));
  EXPECT_EQ(LastMessage(), "Print-file " + (in / "big.prn").string() +
                               " couldn't be moved to the temporary directory. Error=28");
  EXPECT_EQ(Entries(app / "Temp"), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(in / "big.prn"), big);
  fs::rename(in / "big.prn", app / "big.prn");
  WriteFileBytes(in / "small.prn", "small");
  EXPECT_TRUE(Job("small.prn")) << LastMessage();

  // The same for the copy into an archive on another, full file system: the move fails (ended
  // here by a stop request during its retries) and leaves the archive as it was.
  fs::create_directory(app / "archive");
  PrivateMount smallArchive = PrivateMount::Tmpfs(app / "archive", "size=64k");
  ASSERT_TRUE(smallArchive.Made()) << smallArchive.Why();
  MoveTo(app / "archive");
  fs::rename(app / "big.prn", in / "big.prn");
  smallTemp.Release();
  StopOnPump stop(*kernel);
  kernel->AttachWindow(&stop);
  EXPECT_FALSE(Job("big.prn"));
  kernel->AttachWindow(nullptr);
  EXPECT_EQ(LastMessage(),
            "ERROR File big.prn was printed but couldn't be moved: scanning was "
            "stopped before it succeeded (No space left on device)");
  EXPECT_EQ(Entries(app / "archive"), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(in / "big.prn"), big);
}

// A link planted in an archive folder under the next file's name is never written through,
// whether the archive lies on the input folder's file system (a rename) or on another (a copy).
TEST_F(AfterPrint, LinkPlantedInTheArchiveIsNeverFollowed) {
  struct Case {
    const char* what;
    bool otherFileSystem;
    bool victimExists;
  };
  const std::vector<Case> cases = {
      {"same file system, link to a file", false, true},
      {"same file system, dangling link", false, false},
      {"other file system, link to a file", true, true},
      {"other file system, dangling link", true, false},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path archive = app / ("archive" + std::to_string(++round));
    fs::create_directory(archive);
    std::unique_ptr<PrivateMount> other;
    if (c.otherFileSystem) {
      other = std::make_unique<PrivateMount>(PrivateMount::Tmpfs(archive, "size=1m"));
      if (!other->Made()) GTEST_SKIP() << other->Why();
    }
    const fs::path victim = app / ("victim" + std::to_string(round));
    if (c.victimExists) WriteFileBytes(victim, "victim's content");
    fs::create_symlink(victim, archive / "a.prn");
    MoveTo(archive);
    WriteFileBytes(in / "a.prn", "dropped file");
    EXPECT_TRUE(Job("a.prn")) << LastMessage();

    if (c.victimExists) {
      EXPECT_EQ(ReadFileBytes(victim), "victim's content");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
    }
    EXPECT_TRUE(fs::is_symlink(archive / "a.prn"));
    EXPECT_EQ(fs::read_symlink(archive / "a.prn"), victim);
    const std::vector<std::string> names = Entries(archive);
    ASSERT_EQ(names.size(), 2u) << testing::PrintToString(names);
    ASSERT_TRUE(IsStampedName(names[0], "a.prn")) << names[0];
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(archive / names[0])));
    EXPECT_EQ(ReadFileBytes(archive / names[0]), "dropped file");
    EXPECT_FALSE(fs::exists(in / "a.prn"));
  }
}

}  // namespace

// A folder replaced by a link while its pass runs, after the pass checked it: the pass goes on in
// the folders it opened, so the link's target (a root-only folder of secrets) is never printed
// from, deleted from or written into, and every dropped file ends where it should.
TEST_F(AfterPrint, FolderReplacedByALinkDuringThePassIsNotFollowed) {
  struct Case {
    const char* what;
    bool otherFileSystem;  // the archive on a file system of its own
    bool swapInput;        // the input folder is replaced, else the archive folder
  };
  const std::vector<Case> cases = {
      {"hot folder replaced", false, true},
      {"archive folder replaced", false, false},
      {"archive folder on another file system replaced", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir place;
    const fs::path secret = place / "root-only";
    fs::create_directory(secret);
    fs::permissions(secret, fs::perms(0700));
    for (const char* name : {"a.prn", "b.prn"}) WriteFileBytes(secret / name, "root's secret");
    const fs::path hot = place / "hot";
    fs::create_directory(hot);
    WriteFileBytes(hot / "a.prn", "dropped a");
    WriteFileBytes(hot / "b.prn", "dropped b");
    fs::create_directory(place / "archives");
    std::unique_ptr<PrivateMount> mount;
    if (c.otherFileSystem) {
      mount = std::make_unique<PrivateMount>(PrivateMount::Tmpfs(place / "archives", "size=1m"));
      ASSERT_TRUE(mount->Made()) << mount->Why();
    }
    const fs::path archive = place / "archives" / "archive";
    fs::create_directory(archive);
    const fs::path swapped = c.swapInput ? hot : archive;
    channel = ScannedChannel(hot.string(), queue->Name());
    channel.MoveAfterPrint = c.swapInput ? 0 : 1;
    channel.ArchiveFolder.Set(platform::Utf8ToUtf16(c.swapInput ? "" : archive.string()));
    kernel->ReplaceChannels({channel});
    // After the first file of the pass is printed, as its removal begins.
    bool done = false;
    StateOf(*kernel).JobStepHook = [&](JobStep at) {
      if (at != JobStep::Removing || done) return;
      done = true;
      fs::rename(swapped, swapped.string() + ".old");
      fs::create_directory_symlink(secret, swapped);
    };
    const std::size_t before = Printed();
    kernel->ScanChannelFolder(0, false);
    StateOf(*kernel).JobStepHook = nullptr;
    ASSERT_TRUE(done);

    EXPECT_EQ(Entries(secret), (std::vector<std::string>{"a.prn", "b.prn"}));
    for (const char* name : {"a.prn", "b.prn"}) {
      EXPECT_EQ(ReadFileBytes(secret / name), "root's secret") << name;
    }
    const std::vector<testspooler::CapturedJob> jobs =
        testspooler::WaitForJobs(queue->Name(), before + 2);
    ASSERT_EQ(jobs.size(), before + 2);
    std::vector<std::string> printed;
    for (std::size_t i = before; i < jobs.size(); ++i) printed.push_back(jobs[i].data);
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(printed, (std::vector<std::string>{"dropped a", "dropped b"}));
    const fs::path heldHot = c.swapInput ? fs::path(hot.string() + ".old") : hot;
    EXPECT_EQ(Entries(heldHot), std::vector<std::string>{});
    if (!c.swapInput) {
      const fs::path heldArchive = archive.string() + ".old";
      EXPECT_EQ(Entries(heldArchive), (std::vector<std::string>{"a.prn", "b.prn"}));
      EXPECT_EQ(ReadFileBytes(heldArchive / "b.prn"), "dropped b");
    }
  }
}

// A channel file that moves printed files without an archive folder (written by hand or by an
// older version): the channel prints nothing, its files stay where they are, and one line says
// why, not one at every pass.
TEST_F(AfterPrint, MoveWithoutArchiveFolderRefusesTheChannelOnce) {
  channel.MoveAfterPrint = 1;
  channel.DeleteAfterPrint = 0;
  channel.ArchiveFolder.Set(u"");
  kernel->ReplaceChannels({channel});
  WriteFileBytes(in / "a.prn", "a");
  recorder.entries.clear();
  for (int pass = 0; pass < 3; ++pass) kernel->ScanChannelFolder(0, false);
  EXPECT_EQ(recorder.Texts(),
            std::vector<std::string>{"ERROR Print channel 1 moves printed files but has no "
                                     "archive folder: its files are not printed until one is set"});
  EXPECT_EQ(ReadFileBytes(in / "a.prn"), "a");
  EXPECT_EQ(Printed(), 0u);
}
