/*
 * Checks how C_Kernel reads and saves Spoolwatcher.ini in its application folder, and how a read
 * also imports the channel file. Each test writes the exact bytes of a settings file, calls
 * ReadSettings, SaveSettingsFiles or WriteSettingsFile, then checks the kernel's getters, the
 * attached log's MaxLines, the messages the kernel sent and the bytes left on disk.
 * StateOf(kernel) presets or inspects internal fields, such as the file ages that let a periodic
 * read (argument true) skip unchanged files; a full read passes false. Each test gets its own
 * temporary folder, log, kernel and message recorder from the fixture.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "Fixtures.h"
#include "KernelState.h"
#include "TempDir.h"
#include "Unprivileged.h"
#include "config/ChannelFile.h"
#include "kernel/Kernel.h"
#include "kernel/Log.h"
#include "platform/Text.h"

namespace {

// The settings file's name; expected texts join it directly to dir.AppDirectory().
const std::string kIni = "Spoolwatcher.ini";

// Moves a file's modification time on, so that its age (two-second steps) changes.
void AgeFile(const std::filesystem::path& path, int seconds = 10) {
  // The default of 10 seconds moves the time by five two-second steps, so a periodic read sees the
  // file as changed.
  std::filesystem::last_write_time(
      path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
}

// A kernel on a temporary application folder with a log and a message recorder.
struct SettingsFixture : ::testing::Test {
  TempDir dir;
  // Members are built in declaration order and destroyed in reverse, so the kernel is gone before
  // the log it was given in SetUp.
  C_KLog log{(dir / "Spoolwatcher.log").string()};
  C_Kernel kernel{dir.AppDirectory()};
  MessageRecorder messages;

  // Attaching before each test lets ReadSettings set log.MaxLines and routes the kernel's messages
  // into the recorder.
  void SetUp() override {
    kernel.AttachLog(&log);
    messages.Attach(kernel);
  }
  void WriteIni(const std::string& text) { WriteFileBytes(dir / kIni, text); }
};

}  // namespace

TEST_F(SettingsFixture, FullReadTakesEveryKeyIntoKernelAndLog) {
  // AppDirectory and DebugMode are in the file so the test can show that a read ignores the first
  // and leaves the second off.
  WriteIni(
      "[System]\r\nAppDirectory=/elsewhere/\r\nDefaultFileFolder=/srv/in\r\nDebugMode=1\r\n"
      "StartUpCheck=1\r\nMaxCPUload=80\r\n[PDF]\r\nUseHQengine=1\r\n[Operation]\r\n"
      "MaxLogSize=2500\r\nLogDate=0\r\nLogTime=1\r\nLogFilename=1\r\nLogPrinter=1\r\n"
      "[Application]\r\nStartMinimized=1\r\n");
  // 1 means the settings file was read; the other tests get 0 when it is missing, when no
  // application directory is set, and from a periodic read that finds both files unchanged.
  EXPECT_EQ(1, kernel.ReadSettings(false));
  EXPECT_TRUE(kernel.StartUpCheck());
  EXPECT_EQ(u"/srv/in", kernel.DefaultFileFolder());
  EXPECT_EQ(80, kernel.MaxCPUload());
  EXPECT_TRUE(kernel.UseHQengine());
  EXPECT_EQ(2500, log.MaxLines);
  EXPECT_FALSE(kernel.LogDate());
  EXPECT_TRUE(kernel.LogTime());
  EXPECT_TRUE(kernel.LogFilename());
  EXPECT_TRUE(kernel.LogPrinter());
  EXPECT_TRUE(kernel.StartMinimized());
  EXPECT_FALSE(kernel.DebugMode()) << "DebugMode in the file never switches debug lines on";
  EXPECT_EQ(dir.AppDirectory(), kernel.AppDirectory()) << "AppDirectory is not read";
  // A read records the settings file's age, never 0 here; a missing channel file leaves its age at
  // -1, while a missing settings file leaves 0.
  EXPECT_NE(0, StateOf(kernel).IniFileAge);
  EXPECT_EQ(-1, StateOf(kernel).ChannelFileAge);
  EXPECT_TRUE(messages.TextsBeforeSystemCheck().empty())
      << "a first read of a settings file without channel file reports nothing";
}

TEST_F(SettingsFixture, MissingOrInvalidValuesGiveTheDefaults) {
  // Every value starts away from its default, so each check below shows that a missing or invalid
  // key resets it.
  StateOf(kernel).StartUpCheck = true;
  StateOf(kernel).DefaultFileFolder = u"/x";
  StateOf(kernel).MaxCPUload = 5;
  StateOf(kernel).UseHQengine = true;
  StateOf(kernel).LogDate = false;
  StateOf(kernel).LogTime = StateOf(kernel).LogFilename = StateOf(kernel).LogPrinter =
      StateOf(kernel).StartMinimized = true;
  log.MaxLines = 300;
  // MaxCPUload=lots and LogDate=yes both count as invalid and give the defaults 100 and true;
  // every key absent from the file falls back as well.
  WriteIni("[System]\r\nMaxCPUload=lots\r\n[Operation]\r\nLogDate=yes\r\n");
  EXPECT_EQ(1, kernel.ReadSettings(false));
  EXPECT_FALSE(kernel.StartUpCheck());
  EXPECT_EQ(u"", kernel.DefaultFileFolder());
  EXPECT_EQ(100, kernel.MaxCPUload());
  EXPECT_FALSE(kernel.UseHQengine());
  // 1000 lines is what a settings file without MaxLogSize gives the log.
  EXPECT_EQ(1000, log.MaxLines);
  EXPECT_TRUE(kernel.LogDate());
  EXPECT_FALSE(kernel.LogTime() || kernel.LogFilename() || kernel.LogPrinter() ||
               kernel.StartMinimized());
}

TEST_F(SettingsFixture, MaxLogSizeBelowHundredIsRaised) {
  // Each value with the MaxLines it leaves: anything below 100, negatives included, becomes 100,
  // and larger values pass through.
  const struct {
    const char* value;
    int32_t lines;
  } cases[] = {{"50", 100},    {"99", 100},     {"-3", 100}, {"100", 100},
               {"5000", 5000}, {"20000", 20000}};  // read unchanged; the log itself falls back at
                                                   // its next write
  for (const auto& c : cases) {
    WriteIni(std::string("[Operation]\r\nMaxLogSize=") + c.value + "\r\n");
    // The same kernel reads each file as a full read, so every case sees its own value without
    // aging the file.
    kernel.ReadSettings(false);
    EXPECT_EQ(c.lines, log.MaxLines) << c.value;
  }
  // Without a log the value goes nowhere, and nothing breaks.
  kernel.AttachLog(nullptr);
  // With no log attached the read still succeeds and returns 1.
  EXPECT_EQ(1, kernel.ReadSettings(false));
}

TEST_F(SettingsFixture, MissingSettingsFileIsReportedAndTheChannelFileStillRead) {
  StateOf(kernel).MaxCPUload = 55;
  // The writing kernel saves two channels with the second active, giving the reader a channel file
  // to import.
  StateOf(kernel).ChannelCount = 2;
  StateOf(kernel).ChannelTable.Reset(2);
  StateOf(kernel).ChannelTable[1].Active = 1;
  ASSERT_TRUE(kernel.WriteChannelFile(false));
  C_Kernel reader(dir.AppDirectory());
  // 55 differs from the default 100, so the reader keeping it shows that a missing settings file
  // changes no value.
  StateOf(reader).MaxCPUload = 55;
  MessageRecorder got;
  got.Attach(reader);
  // A missing settings file makes ReadSettings return 0, yet the channel file beside it is still
  // imported.
  EXPECT_EQ(0, reader.ReadSettings(false));
  std::vector<std::string> expected = {"ERROR Ini-file not found: " + dir.AppDirectory() + kIni,
                                       "2 Print channel settings imported"};
  EXPECT_EQ(expected, got.TextsBeforeSystemCheck());
  EXPECT_EQ(55, reader.MaxCPUload()) << "the kernel keeps its values";
  EXPECT_EQ(2, reader.ChannelCount());
  EXPECT_EQ(1, reader.ChannelTable()[1].Active);
  // An age of 0 marks the settings file as absent, unlike the -1 a missing channel file leaves.
  EXPECT_EQ(0, StateOf(reader).IniFileAge);

  // The periodic check repeats the line while the file is missing.
  got.entries.clear();
  // The periodic read reports the missing file again but imports no channels, since the channel
  // file has not changed.
  EXPECT_EQ(0, reader.ReadSettings(true));
  EXPECT_EQ(std::vector<std::string>{expected[0]}, got.Texts());
}

TEST_F(SettingsFixture, NoApplicationDirectoryReadsNothingAndSavesNothing) {
  WriteIni("[System]\r\nMaxCPUload=10\r\n");
  // An empty application directory blocks every file access below.
  StateOf(kernel).SetAppDirectory("");
  EXPECT_EQ(0, kernel.ReadSettings(true));
  EXPECT_EQ(std::vector<std::string>{"ERROR Application directory is not yet defined"},
            messages.Texts());
  // MaxCPUload stays at its default 100 although the file says 10, because the file is never read.
  EXPECT_EQ(100, kernel.MaxCPUload());
  EXPECT_EQ(0, StateOf(kernel).IniFileAge);
  EXPECT_EQ(0, StateOf(kernel).ChannelFileAge);

  SettingsValues v;
  v.DebugMode = true;
  // The save returns 0 and changes nothing: DebugMode stays off and the file keeps its bytes.
  EXPECT_EQ(0, kernel.SaveSettingsFiles(v, false));
  EXPECT_FALSE(kernel.DebugMode());
  EXPECT_EQ("[System]\r\nMaxCPUload=10\r\n", ReadFileBytes(dir / kIni));
}

TEST_F(SettingsFixture, PeriodicReadSkipsUnchangedFilesAndAnnouncesChangedOnes) {
  WriteIni("[System]\r\nMaxCPUload=70\r\n");
  StateOf(kernel).ChannelCount = 1;
  StateOf(kernel).ChannelTable.Reset(1);
  ASSERT_TRUE(kernel.WriteChannelFile(false));
  // A full read first records both files' ages, which the periodic reads below compare against.
  kernel.ReadSettings(false);
  messages.entries.clear();

  // Unchanged: nothing is read or sent; the table in memory stays as it is.
  StateOf(kernel).MaxCPUload = 33;
  // Values changed only in memory show whether the periodic read reloads them.
  StateOf(kernel).ChannelTable[0].Copies.Set(77);
  // With both ages unchanged the periodic read returns 0 and leaves 33 and 77 in place.
  EXPECT_EQ(0, kernel.ReadSettings(true));
  EXPECT_TRUE(messages.entries.empty());
  EXPECT_EQ(33, kernel.MaxCPUload());
  EXPECT_EQ(77, kernel.ChannelTable()[0].Copies.Get());

  // Changed: both files are read again and announced.
  AgeFile(dir / kIni);
  AgeFile(dir / channelfile::kFileName);
  // Aging both files makes the periodic read reload and announce each and return 1; 70 comes back
  // from the settings file and Copies 0 from the channel file.
  EXPECT_EQ(1, kernel.ReadSettings(true));
  std::vector<std::string> expected = {"Read updated ini-file data", "Read updated apc-file data",
                                       "1 Print channel settings imported"};
  EXPECT_EQ(expected, messages.Texts());
  EXPECT_EQ(70, kernel.MaxCPUload());
  EXPECT_EQ(0, kernel.ChannelTable()[0].Copies.Get());
  // No announcement is sent with replaceLast set.
  for (const auto& e : messages.entries) EXPECT_EQ(0, e.replaceLast);
}

TEST_F(SettingsFixture, SaveWritesEveryKeyInOrderAndReadsBack) {
  SettingsValues v;
  // A non-ASCII folder checks that the value is stored in the code page and read back to the same
  // UTF-16 text.
  v.DefaultFileFolder = u"/srv/d\u00e9p\u00f4t";
  v.DebugMode = true;
  v.StartUpCheck = false;
  v.MaxCPUload = 80;
  v.UseHQengine = true;
  v.MaxLogSize = 500;
  v.LogDate = true;
  v.LogTime = false;
  v.LogFilename = true;
  v.LogPrinter = false;
  v.StartMinimized = true;
  // Saving returns 1 and, unlike a read, applies DebugMode to the kernel.
  EXPECT_EQ(1, kernel.SaveSettingsFiles(v, false));
  EXPECT_TRUE(kernel.DebugMode());
  // Keys come out in a fixed order under four sections, each line ended by CR LF, with
  // AppDirectory taken from the kernel rather than from v.
  EXPECT_EQ("[System]\r\nAppDirectory=" + dir.AppDirectory() +
                "\r\nDefaultFileFolder=" + platform::Utf16ToCodePage(v.DefaultFileFolder) +
                "\r\nDebugMode=1\r\nStartUpCheck=0\r\nMaxCPUload=80\r\n"
                "[PDF]\r\nUseHQengine=1\r\n"
                "[Operation]\r\nMaxLogSize=500\r\nLogDate=1\r\nLogTime=0\r\nLogFilename=1\r\n"
                "LogPrinter=0\r\n[Application]\r\nStartMinimized=1\r\n",
            ReadFileBytes(dir / kIni));
  EXPECT_EQ(69u, ReadFileBytes(dir / channelfile::kFileName).size())
      << "the channel file is written with the settings";

  // A fresh kernel with its own log reads the files back; DebugMode stays off though the saved
  // file holds DebugMode=1.
  C_Kernel reader(dir.AppDirectory());
  C_KLog readerLog((dir / "other.log").string());
  reader.AttachLog(&readerLog);
  EXPECT_EQ(1, reader.ReadSettings(false));
  EXPECT_EQ(v.DefaultFileFolder, reader.DefaultFileFolder());
  EXPECT_EQ(80, reader.MaxCPUload());
  EXPECT_TRUE(reader.UseHQengine());
  EXPECT_EQ(500, readerLog.MaxLines);
  EXPECT_TRUE(reader.LogDate() && reader.LogFilename() && reader.StartMinimized());
  EXPECT_FALSE(reader.LogTime() || reader.LogPrinter() || reader.StartUpCheck() ||
               reader.DebugMode());
}

TEST_F(SettingsFixture, SaveKeepsWhatElseTheFileHolds) {
  // The file holds a comment line, a key in lower case, a key the program does not know, a blank
  // line and a foreign section.
  WriteIni("; site settings\r\n[System]\r\nmaxcpuload=10\r\nSiteId=42\r\n\r\n[Site]\r\nA=b\r\n");
  SettingsValues v;
  v.MaxCPUload = 90;
  ASSERT_TRUE(kernel.WriteSettingsFile(v));
  std::string text = ReadFileBytes(dir / kIni);
  // The comment and SiteId survive, the lower-case key is replaced in place by MaxCPUload=90, and
  // the program's missing [System] keys follow the existing ones, starting with AppDirectory.
  EXPECT_EQ(0u, text.find("; site settings\r\n[System]\r\nMaxCPUload=90\r\nSiteId=42\r\n"
                          "AppDirectory="))
      << text;
  // The blank line and [Site] stay as they were, and the sections the file lacked are appended
  // after them, [PDF] first.
  EXPECT_NE(std::string::npos, text.find("\r\n\r\n[Site]\r\nA=b\r\n[PDF]\r\n")) << text;
}

// A settings file that is there but cannot be read: a save would replace it by the program's keys
// alone and lose the user's other sections.
TEST_F(SettingsFixture, SettingsFileThatCannotBeReadIsNeverReplaced) {
  const std::string original = "[Site]\r\nPrinterRoom=3\r\n[System]\r\nMaxCPUload=10\r\n";
  WriteIni(original);
  // Only the owner's write bit is left, so the file exists but its owner cannot read it.
  std::filesystem::permissions(dir / kIni, std::filesystem::perms::owner_write);
  // nobody may replace files in the folder, but not read this one.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
  const auto save = [this] {
    MessageRecorder got;
    got.Attach(kernel);
    SettingsValues v;
    v.MaxCPUload = 90;
    std::vector<std::string> report = {kernel.WriteSettingsFile(v) ? "saved" : "refused"};
    for (const std::string& text : got.Texts()) report.push_back(text);
    return report;
  };
  // Root reads a file whatever its permission bits, so as root the save runs through AsNobody,
  // which the folder's full permissions let into the folder.
  std::vector<std::string> report = geteuid() == 0 ? AsNobody(save) : save();
  EXPECT_EQ(std::vector<std::string>(
                {"refused", "ERROR Ini-file couldn't be saved: " + dir.AppDirectory() + kIni +
                                " can't be read, and saving it would lose "
                                "what else it holds"}),
            report);
  // The refused save leaves the original bytes, the [Site] section included.
  EXPECT_EQ(original, ReadFileBytes(dir / kIni));
}
