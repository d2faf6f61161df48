// The system check on the private CUPS daemon and temporary folders: the frame, the folder test
// (never touching a user's file) and the three printer findings.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "KernelState.h"
#include "TempDir.h"
#include "TestSpooler.h"
#include "kernel/Kernel.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

namespace fs = std::filesystem;
using testspooler::ScopedQueue;

namespace {

// Rule line of 60 '=' that frames the check's output at the start and at the end.
const std::string kRule(60, '=');

// Names are sorted so that before-and-after snapshots compare equal whatever order the directory
// gives; a missing folder makes directory_iterator throw.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Joins the expected message blocks in order, so a test can write its expectation group by group.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class SystemCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    // A new kernel for each test, rooted in that test's own temporary program folder, with the
    // recorder capturing every message it emits.
    kernel = std::make_unique<C_Kernel>(app.AppDirectory());
    recorder.Attach(*kernel);
  }
  // The folder as the check shows it.
  std::string Shown(const fs::path& p) const { return p.string(); }
  // Rebuilds the whole channel list: the existing channels are copied, a zeroed channel with the
  // given folder and printer is appended, and the list is handed back. Channels are therefore
  // numbered in the order of the AddChannel calls.
  void AddChannel(const std::string& folder, const std::string& printer) {
    std::vector<PrintChannel> channels;
    for (int32_t i = 0; i < kernel->ChannelCount(); ++i) channels.push_back(kernel->Channel(i));
    PrintChannel& added = channels.emplace_back(PrintChannel::Zero());
    added.InputFolder.Set(platform::Utf8ToUtf16(folder));
    added.PrinterName.Set(platform::Utf8ToUtf16(printer));
    kernel->ReplaceChannels(channels);
  }
  // The opening every check prints: blank, rule, title, rule, blank, and the access line for the
  // program folder itself.
  std::vector<std::string> Frame() const {
    return {" ",   kRule, "System Check",
            kRule, " ",   "OK:    Full access to folder " + Shown(app.Path()) + " verified"};
  }

  TempDir app;
  TempDir folders;
  // Members are destroyed in reverse order, so the recorder goes first, then the kernel, and only
  // after that are the temporary folders removed.
  std::unique_ptr<C_Kernel> kernel;
  MessageRecorder recorder;
};

}  // namespace

TEST_F(SystemCheck, WithoutStartUpCheckOnlyTheFrameAndTheProgramFolder) {
  // With StartUpCheck=0 only the frame and the program-folder line appear: no channel lines, even
  // for the printer "nowhere".
  WriteFileBytes(app / "Spoolwatcher.ini", "[System]\r\nStartUpCheck=0\r\n");
  AddChannel(folders.Path().string(), "nowhere");
  ASSERT_TRUE(kernel->WriteChannelFile(false));
  const auto before = FolderEntries(app.Path());

  EXPECT_EQ(1, kernel->ReadSettings(false));
  EXPECT_EQ(Concat({{"1 Print channel settings imported"}, Frame(), {" ", kRule, " "}}),
            recorder.Texts());
  // The program folder must list the same entries afterwards, so the probe written during the
  // check has been removed.
  EXPECT_EQ(before, FolderEntries(app.Path())) << "the probe file is gone again";
  // No message may replace the one before it.
  for (const auto& e : recorder.entries) EXPECT_EQ(0, e.replaceLast);

  // The periodic re-read runs no check.
  recorder.entries.clear();
  // Moving the file time 10 seconds forward makes the re-read treat the ini file as updated; it
  // must then report only that and run no check.
  fs::last_write_time(app / "Spoolwatcher.ini",
                      fs::last_write_time(app / "Spoolwatcher.ini") + std::chrono::seconds(10));
  EXPECT_EQ(1, kernel->ReadSettings(true));
  EXPECT_EQ(std::vector<std::string>{"Read updated ini-file data"}, recorder.Texts());
}

TEST_F(SystemCheck, EveryChannelGetsItsFolderAndPrinterFindings) {
  ScopedQueue queue(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(queue.Created());
  std::string upper = queue.Name();
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // If the upper-case name were the same as the queue's name, channel 4 would only repeat channel
  // 3.
  ASSERT_NE(upper, queue.Name());
  fs::create_directory(folders / "in");
  const fs::path missing = folders / "missing";

  // Whether this spooler hands out settings decides what a known printer's settings line says;
  // when it does, the check must also manage to write them back.
  auto probe = kernel->PrintSpooler()
                   ->OpenPrinter(queue.Name(), platform::PrinterAccess::Full)
                   .value_or(nullptr);
  ASSERT_TRUE(probe);
  // Whether this spooler hands out wide driver settings decides which settings line channels 3 and
  // 4 should print.
  const bool settingsReadable = probe->ReadSettings(platform::SettingsForm::Wide).ok();
  const std::string settingsLine =
      settingsReadable ? "OK:    Full printer driver settings access verified"
                       : "ERROR: Full printer driver settings access couldn't be established";

  // The trailing slash must not appear in the folder line, which is why channel 1 reuses inOk.
  // With no printer, no printer lines follow.
  AddChannel((folders / "in").string() + "/", "");  // no printer: no printer line at all
  AddChannel(missing.string(), "NoSuchPrinter");
  AddChannel((folders / "in").string(), queue.Name());
  AddChannel((folders / "in").string(), upper);  // known to the spooler, not listed so
  // Turns the start-up check on directly in the kernel's state rather than through an ini file.
  StateOf(*kernel).StartUpCheck = true;
  kernel->RunSystemCheck();

  const std::string in = Shown(folders / "in");
  const std::string inOk = "OK:    Full access to folder " + in + " verified";
  std::vector<std::string> expected = Concat({
      Frame(),
      {" ", "Now scanning all print channel folders and printers for access privileges..."},
      {" ", "Print channel 1 ==> ", inOk},
      {" ", "Print channel 2 ==> NoSuchPrinter",
       "ERROR: Folder " + Shown(missing) + " can't be found",
       "ERROR: Printer is not accessible or can't be found",
       "ERROR: Bitmap graphics printing is not possible"},
      {" ", "Print channel 3 ==> " + queue.Name(), inOk},
      settingsReadable
          ? std::vector<std::string>{settingsLine, "OK:    Bitmap graphics printing possible"}
          : std::vector<std::string>{"OK:    Bitmap graphics printing possible", settingsLine},
      {" ", "Print channel 4 ==> " + upper, inOk},
      {settingsLine, "ERROR: Bitmap graphics printing is not possible"},
      {" ", kRule, " "},
  });
  EXPECT_EQ(expected, recorder.Texts());
  EXPECT_FALSE(fs::exists(missing)) << "the check never creates a folder";
  // The check leaves no probe file in the input folder.
  EXPECT_TRUE(FolderEntries(folders / "in").empty());
}

TEST_F(SystemCheck, UnreachableSpoolerFailsReachabilityAndBitmapPrinting) {
  // With the spooler unreachable, reachability fails and bitmap printing is ruled out as a result.
  kernel->UseSpooler(platform::MakeSystemSpooler(testspooler::DeadAddress()));
  kernel->CheckPrinterAccess(u"raw");
  EXPECT_EQ(std::vector<std::string>({"ERROR: Printer is not accessible or can't be found",
                                      "ERROR: Bitmap graphics printing is not possible"}),
            recorder.Texts());
}

// Result 2 goes with the OK line and 0 with "can't be found"; the message drops a trailing slash.
// An empty path still prints its line, with an empty folder between the two blanks.
TEST_F(SystemCheck, FolderResultsAndTheirLines) {
  fs::create_directory(folders / "ok");
  const struct {
    std::string folder;
    int32_t result;
    std::string line;
  } cases[] = {
      {(folders / "ok").string(), 2,
       "OK:    Full access to folder " + Shown(folders / "ok") + " verified"},
      {(folders / "ok").string() + "/", 2,
       "OK:    Full access to folder " + Shown(folders / "ok") + " verified"},
      {(folders / "nope").string() + "/", 0,
       "ERROR: Folder " + Shown(folders / "nope") + " can't be found"},
      {"", 0, "ERROR: Folder  can't be found"},
  };
  for (const auto& c : cases) {
    recorder.entries.clear();
    EXPECT_EQ(c.result, kernel->CheckFolderAccess(platform::Utf8ToUtf16(c.folder))) << c.folder;
    EXPECT_EQ(std::vector<std::string>{c.line}, recorder.Texts()) << c.folder;
  }
  EXPECT_FALSE(fs::exists(folders / "nope"));
}

TEST_F(SystemCheck, AUsersFileNamedLikeTheProbeSurvivesByteForByte) {
  fs::create_directory(folders / "in");
  fs::create_directory(folders / "elsewhere");
  const std::string content = "the user's own data\n";
  // A user's file with the probe's name, plus a symlink in the input folder pointing elsewhere.
  // The check must still return 2 and leave both files' bytes and the folder's entries untouched.
  WriteFileBytes(folders / "in" / "test2205.tmp", content);
  WriteFileBytes(folders / "elsewhere" / "target", content);
  fs::create_symlink(folders / "elsewhere" / "target", folders / "in" / "test2205-link.tmp");
  const auto before = FolderEntries(folders / "in");

  EXPECT_EQ(2, kernel->CheckFolderAccess(platform::Utf8ToUtf16((folders / "in").string())));
  EXPECT_EQ(content, ReadFileBytes(folders / "in" / "test2205.tmp"));
  EXPECT_EQ(content, ReadFileBytes(folders / "elsewhere" / "target"));
  EXPECT_EQ(before, FolderEntries(folders / "in"));
}

// A folder the running user may not write to. The suite runs as root, who may write anywhere, so
// the check runs in a child process that has dropped to the unprivileged user "nobody".
TEST_F(SystemCheck, FolderWithoutWritePermissionGivesOne) {
  const fs::path locked = folders / "locked";
  fs::create_directory(locked);
  // 0755: only the owner, the user running the suite, may write into the folder.
  fs::permissions(locked, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  // nobody must be able to reach the folder through its parents.
  fs::permissions(folders.Path(), fs::perms::others_exec | fs::perms::others_read,
                  fs::perm_options::add);
  const std::string shown = Shown(locked);

  int pipeFds[2];
  ASSERT_EQ(0, pipe(pipeFds));
  // From here on the child must end with _exit, so it never returns into gtest and never runs exit
  // handlers that belong to the parent.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipeFds[0]);
    // Drops the supplementary groups, then the gid and then the uid, since the uid change would
    // take away the right to change the others. Any failure exits with 3, which the parent's
    // status check reports.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0))
      _exit(3);
    if (geteuid() != 0) chmod(locked.c_str(), 0555);  // not root: the permission bits suffice
    // The child builds its own kernel after dropping privileges, so the check runs with the
    // reduced rights.
    C_Kernel child(app.AppDirectory());
    MessageRecorder got;
    got.Attach(child);
    int32_t result = child.CheckFolderAccess(platform::Utf8ToUtf16(locked.string() + "/"));
    // Report format: the result on the first line, then one line for each recorded message.
    std::string report = std::to_string(result) + "\n";
    for (const auto& t : got.Texts()) report += t + "\n";
    ssize_t ignored = write(pipeFds[1], report.data(), report.size());
    (void)ignored;
    _exit(0);
  }
  // The parent closes its write end so that read returns 0 once the child has exited; with it
  // still open the loop below would block forever.
  close(pipeFds[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) report.append(buf, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  // Without write permission the check returns 1 with the "insufficient" line, and leaves nothing
  // behind in the folder.
  EXPECT_EQ("1\nERROR: Access privilege to folder " + shown + " insufficient\n", report);
  EXPECT_TRUE(FolderEntries(locked).empty());
}
