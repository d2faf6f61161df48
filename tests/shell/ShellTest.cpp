/*
 * Drives the command-line shell in-process: each run calls RunShell with an argument vector and
 * two string streams, so exit code, standard output and error come back as one Result. Run and
 * RunOnTerminal put --app-dir with a fresh temporary application directory in front of the
 * arguments. Channels are seeded and read back through a C_Kernel on that same directory, so what
 * the shell writes is compared byte for byte with what the kernel's own writer and reader produce.
 * Exit codes seen here are 0 for success, 1 for refused input, 2 for a wrong command line, and 3
 * from the status questions. Tests that add, set or check channels first need the test spooler
 * with its raw queue.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "Fixtures.h"
#include "TempDir.h"
#include "TestSpooler.h"
#include "app/Shell.h"
#include "kernel/HeldPrintFile.h"
#include "kernel/Kernel.h"
#include "kernel/Log.h"
#include "kernel/Version.h"
#include "platform/Lock.h"
#include "platform/Text.h"
#include "printing/HeldCopies.h"

namespace fs = std::filesystem;

namespace {

// One shell run. RunRaw always sets code, so the -1 shows only on a Result built elsewhere.
struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

// The shell interface on one application directory.
class Shell {
 public:
  // Taken by value so the application directory can be put in front of the rows' arguments.
  Result Run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"--app-dir", app_.Path().string()});
    return RunRaw(arguments, {});
  }
  Result RunRaw(const std::vector<std::string>& arguments, ShellInput input) const {
    std::ostringstream out;
    std::ostringstream err;
    Result result;
    // The fourth argument is made distinct per test process by its pid. Output and error are
    // collected in full and returned only after RunShell has come back.
    result.code =
        RunShell(arguments, out, err, "Spoolwatcher.TEST.shell." + std::to_string(getpid()), input);
    result.out = out.str();
    result.err = err.str();
    return result;
  }
  // As Run, with a person at the terminal who types `typed`.
  Result RunOnTerminal(std::vector<std::string> arguments, const std::string& typed) const {
    arguments.insert(arguments.begin(), {"--app-dir", app_.Path().string()});
    std::istringstream in(typed);
    // The typed text becomes the input, and the true flag tells the shell that a terminal is
    // present, so it asks its questions. The default {} means no terminal.
    return RunRaw(arguments, {&in, true});
  }
  // For rows that pass their own --app-dir, such as one naming a missing folder.
  Result RunWithoutAppDir(const std::vector<std::string>& arguments) const {
    return RunRaw(arguments, {});
  }
  const TempDir& App() const { return app_; }
  // A kernel that reads both files as the scanning loop does.
  std::unique_ptr<C_Kernel> Reader() const {
    auto kernel = std::make_unique<C_Kernel>(app_.AppDirectory());
    kernel->ReadSettings(true);
    return kernel;
  }
  // Writes channels through the kernel's own writer.
  void Seed(const std::vector<PrintChannel>& channels) const {
    // ReplaceChannels sets the whole table, so each Seed starts the channel file anew rather than
    // appending. The tests below seed several times for that reason.
    C_Kernel kernel(app_.AppDirectory());
    kernel.ReplaceChannels(channels);
    ASSERT_TRUE(kernel.WriteChannelFile(false));
  }

 private:
  TempDir app_;
};

// Compares the whole fixed-size record, reserved bytes included, so a field changed by mistake
// shows even where no accessor reads it.
bool SameBytes(const PrintChannel& a, const PrintChannel& b) {
  return std::equal(a.Bytes(), a.Bytes() + PrintChannel::kSize, b.Bytes());
}

// A record whose bytes without a control in the window are all set, so that a change of any of
// them shows.
PrintChannel FullRecord(const fs::path& folder, const std::string& printer) {
  // Non-zero values in the countdown, both reserved fields, the driver settings (size 4, first and
  // last byte set), the note and its position, and the archive folder.
  PrintChannel c = ScannedChannel(folder.string(), printer);
  c.ScanCountdown.Set(7);
  c.Reserved1 = 0x5A;
  c.Reserved2.fill(0xAB);
  c.DriverSettingsSize.Set(4);
  c.DriverSettings[0] = 0x11;
  c.DriverSettings[3] = 0x44;
  c.TextNote.Set(u"note");
  c.TextNotePosition = 'C';
  c.ArchiveFolder.Set(u"/srv/archive");
  return c;
}

}  // namespace

TEST(Shell, RefusesBadInputWithItsMessageAndCode) {
  ASSERT_TRUE(testspooler::Ready());
  Shell shell;
  const fs::path in = shell.App() / "in";
  fs::create_directory(in);
  shell.Seed({ScannedChannel(in.string(), "raw")});
  WriteFileBytes(shell.App() / "plainfile", "x");
  const std::string blocked = (shell.App() / "plainfile" / "sub").string();
  struct Row {
    std::vector<std::string> arguments;
    int code;
    std::string message;  // part of the error output
  };
  // Each row gives the arguments, the expected exit code, and a part the error output must
  // contain. All rows run against the one seeded channel, so only channel 1 exists.
  const Row rows[] = {
      {{"channel", "add", "--folder", "/", "--printer", "raw"}, 1, "root folder is not allowed"},
      {{"channel", "add", "--folder", "//", "--printer", "raw"}, 1, "root folder is not allowed"},
      {{"channel", "add", "--folder", blocked, "--printer", "raw"},
       1,
       "Folder access privileges not sufficient! (" + blocked + ")"},
      {{"channel", "add", "--folder", in.string(), "--printer", "no_such_queue"},
       1,
       "Printer no_such_queue is not accessible or can't be found"},
      {{"channel", "add", "--folder", in.string(), "--printer", "raw", "--copies", "0"},
       1,
       "Copies must be 1 to 100, not 0"},
      {{"channel", "set", "1", "--copies", "101"}, 1, "Copies must be 1 to 100, not 101"},
      {{"channel", "set", "1", "--interval", "10000"}, 1, "The interval must be 1 to 9999"},
      {{"channel", "set", "1", "--active-to", "24"}, 1, "The last active hour must be 0 to 23"},
      {{"channel", "set", "1", "--border", "-10"}, 1, "The border must be 0 to 9999, not -10"},
      {{"channel", "set", "1", "--text-note", std::string(64, 'n')},
       1,
       "The text note holds at most 63 characters, not 64"},
      {{"channel", "show", "2"}, 1, "There is no print channel 2 (channels are numbered 1 to 1)"},
      {{"channel", "set", "0", "--copies", "2"}, 1, "There is no print channel 0"},
      {{"channel", "delete", "3"}, 1, "There is no print channel 3"},
      {{"channel", "test", "4"}, 1, "There is no print channel 4"},
      {{"settings", "MaxCPUload", "5"},
       1,
       "MaxCPUload takes a whole number from 10 to 100, not \"5\""},
      {{"settings", "LogDate", "yes"}, 1, "LogDate takes a whole number from 0 to 1"},
      {{"settings", "NoSuchKey"},
       1,
       "Unknown setting NoSuchKey; the settings are DefaultFileFolder"},
      {{"settings", "DefaultFileFolder", "/"}, 1, "root folder is not allowed"},
      // Control characters in names and values: refused, and never echoed raw.
      {{"channel", "add", "--folder", in.string() + "\x1b]0;owned\x07", "--printer", "raw"},
       1,
       "The input folder may not hold a control character (code 1B)"},
      {{"channel", "set", "1", "--archive", "/srv/a\n1  active    /forged -> raw"},
       1,
       "The archive folder may not hold a control character (code 0A)"},
      {{"channel", "set", "1", "--printer", "raw\x7f"},
       1,
       "The printer name may not hold a control character (code 7F)"},
      {{"channel", "set", "1", "--text-note",
        "note \xc2\x9b"
        "2J"},
       1,
       "The text note may not hold a control character (code 9B)"},
      {{"channel", "set", "1", "--start-sequence", "[27]E\r"},
       1,
       "The start sequence may not hold a control character (code 0D)"},
      {{"settings", "DefaultFileFolder", "/srv/in\nMaxCPUload=10"},
       1,
       "DefaultFileFolder may not hold a control character (code 0A)"},
      {{"settings", "No\x1b[2JKey"}, 1, "Unknown setting No?[2JKey"},
      {{"settings", "MaxCPUload", "8\x1b[2J"}, 1, "not \"8?[2J\""},
      {{"channel", "set", "1", "--archive", "/"},
       1,
       "The archive folder may not be the root folder"},
      {{"channel", "set", "1", "--archive", "///"},
       1,
       "The archive folder may not be the root folder"},
      // Moved with nowhere to go, printed files would land where others may read them.
      {{"channel", "add", "--folder", in.string(), "--printer", "raw", "--after-print", "move"},
       1,
       "Printed files can only be moved into an archive folder: give one with --archive"},
      {{"channel", "set", "1", "--after-print", "move", "--archive", ""},
       1,
       "Printed files can only be moved into an archive folder: give one with --archive"},
      // Usage errors: the command line itself is wrong.
      {{}, 2, "A subcommand is required"},
      {{"bogus"}, 2, "Unknown command \"bogus\""},
      {{"channel"}, 2, "subcommand"},
      {{"channel", "add", "--printer", "raw"}, 2, "--folder is required"},
      {{"channel", "show", "one"}, 2, "one"},
      {{"channel", "set", "1", "--copies", "two"}, 2, "two"},
      {{"channel", "set", "1", "--active", "maybe"}, 2, "maybe"},
      {{"channel", "set", "1", "--after-print", "shred"}, 2, "shred"},
      {{"channel", "set", "1", "--note-position", "G"}, 2, "G"},
      {{"service", "restart"}, 2, "restart"},
      {{"settings", "MaxCPUload", "80", "extra"}, 2, "At Most 2"},
  };
  // Snapshot of the channel file, to prove that no refused row changed it.
  const std::string before = ReadFileBytes(shell.App() / "Spoolwatcher.apc");
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.arguments));
    const Result result = shell.Run(row.arguments);
    EXPECT_EQ(row.code, result.code);
    EXPECT_NE(std::string::npos, result.err.find(row.message)) << result.err;
    // A refusal names what was refused without letting the terminal act on it.
    if (row.code == 1) {
      // No escape, bell, DEL or CR may reach the error output, and its only newline is its last
      // byte. An echoed value therefore cannot start another line: "No\x1b[2JKey" comes back as
      // "No?[2JKey". A message without any newline fails too, because npos differs from size-1.
      EXPECT_EQ(std::string::npos, result.err.find_first_of("\x1b\x07\x7f\r")) << result.err;
      EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
    if (row.code == 1) {
      // rfind at position 0 is a prefix check: every refusal starts with "ERROR ".
      EXPECT_EQ(0u, result.err.rfind("ERROR ", 0)) << result.err;
    }
    // Neither refusals nor usage errors print anything on standard output.
    EXPECT_EQ("", result.out);
  }
  // Nothing refused was written.
  EXPECT_EQ(before, ReadFileBytes(shell.App() / "Spoolwatcher.apc"));
  // A refused settings command must not create the settings file either.
  EXPECT_FALSE(fs::exists(shell.App() / "Spoolwatcher.ini"));
}

// Help goes to standard output with exit code 0, from the top level and from each subcommand, for
// -h as well as --help.
TEST(Shell, HelpIsOfferedEverywhere) {
  Shell shell;
  for (const auto& [arguments, part] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--help"}, "channel"},
           {{"channel", "--help"}, "delete"},
           {{"channel", "add", "--help"}, "--watermark-stretch-v"},
           {{"channel", "set", "--help"}, "--pdf-fit"},
           {{"settings", "--help"}, "MaxCPUload"},
           {{"log", "--help"}, "--follow"},
           {{"service", "--help"}, "install"},
           {{"status", "--help"}, "status"},
           {{"check", "-h"}, "system check"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const Result result = shell.Run(arguments);
    EXPECT_EQ(0, result.code);
    EXPECT_NE(std::string::npos, result.out.find(part)) << result.out;
  }
}

TEST(Shell, AddedChannelIsWhatTheKernelReadsAndListsAsJson) {
  ASSERT_TRUE(testspooler::Ready());
  Shell shell;
  const fs::path in = shell.App() / "deep" / "in";  // made with its parent
  // The folder is given with a trailing slash, and its parent does not exist yet. The
  // confirmation, the stored record and the JSON all show it without the slash, and the folder
  // tree is created.
  const Result added = shell.Run({"channel",     "add",       "--folder",         in.string() + "/",
                                  "--printer",   "raw",       "--copies",         "3",
                                  "--interval",  "2",         "--active-from",    "22",
                                  "--active-to", "6",         "--after-print",    "move",
                                  "--archive",   "/srv/done", "--start-sequence", "<ESC>E",
                                  "--text-note", "Seite <P>", "--note-position",  "A",
                                  "--watermark", "yes",       "--pdf-fit",        "no",
                                  "--border",    "30"});
  ASSERT_EQ(0, added.code) << added.err;
  EXPECT_EQ("Print channel 1 added: 1  active    " + in.string() + " -> raw\n", added.out);
  EXPECT_TRUE(fs::is_directory(in));

  // The record as the window makes a new channel, with the options and the printer's metrics.
  C_Kernel probe(shell.App().AppDirectory());
  // The expected record takes the printer's metrics from the kernel's own printer check, so the
  // comparison does not depend on one queue's resolution or page size.
  const ChannelPrinterCheck metrics = probe.TestChannelPrinter(u"raw");
  PrintChannel expected = PrintChannel::Zero();
  expected.InputFolder.Set(platform::Utf8ToUtf16(in.string()));
  expected.PrinterName.Set(u"raw");
  expected.ArchiveFolder.Set(u"/srv/done");
  expected.TextNote.Set(u"Seite <P>");
  expected.StartSequence.Set("<ESC>E");
  expected.Copies.Set(3);
  expected.ScanInterval.Set(2);
  expected.BorderDots.Set(30);
  expected.MoveAfterPrint = 1;
  expected.Active = 1;
  expected.PrinterDpiX.Set(metrics.dpiX);
  expected.PrinterDpiY.Set(metrics.dpiY);
  expected.PageWidthMm.Set(metrics.widthMm);
  expected.PageHeightMm.Set(metrics.heightMm);
  // The hours are stored as text, not as numbers. The JSON list turns them back into numbers (22).
  expected.ActiveFromHour.Set("22");
  expected.ActiveToHour.Set("6");
  expected.TextNotePosition = 'A';
  expected.WatermarkEnabled = 1;
  // "--pdf-fit no" is stored as PdfNoFit = 1: the record keeps the inverted flag. DeleteAfterPrint
  // stays 0 because move was chosen.
  expected.PdfNoFit = 1;
  auto reader = shell.Reader();
  ASSERT_EQ(1, reader->ChannelCount());
  EXPECT_TRUE(SameBytes(expected, reader->ChannelTable()[0]));

  // A second channel with the window's defaults, then the list parsed back.
  ASSERT_EQ(
      0,
      shell.Run({"channel", "add", "--folder", (shell.App() / "two").string(), "--printer", "raw"})
          .code);
  // The second channel was given only a folder and a printer. Its JSON shows the window's
  // defaults: interval 10, 1 copy, border 200, delete after print, the default note at position F,
  // active, and pdf-fit on.
  const Result list = shell.Run({"channel", "list", "--json"});
  ASSERT_EQ(0, list.code) << list.err;
  QJsonParseError error{};
  const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(list.out), &error);
  ASSERT_EQ(QJsonParseError::NoError, error.error) << list.out;
  const QJsonArray channels = json.array();
  ASSERT_EQ(2, channels.size());
  const QJsonObject first = channels[0].toObject();
  EXPECT_EQ(1, first["id"].toInt());
  EXPECT_EQ(QString::fromStdString(in.string()), first["folder"].toString());
  EXPECT_EQ("raw", first["printer"].toString());
  EXPECT_EQ(3, first["copies"].toInt());
  EXPECT_EQ(22, first["active-from"].toInt());
  EXPECT_EQ("move", first["after-print"].toString());
  EXPECT_EQ("Seite <P>", first["text-note"].toString());
  EXPECT_EQ("<ESC>E", first["start-sequence"].toString());
  EXPECT_FALSE(first["pdf-fit"].toBool());
  EXPECT_TRUE(first["watermark"].toBool());
  EXPECT_EQ("default", first["driver-settings"].toString());
  const QJsonObject second = channels[1].toObject();
  EXPECT_EQ(2, second["id"].toInt());
  EXPECT_EQ(10, second["interval"].toInt());
  EXPECT_EQ(1, second["copies"].toInt());
  EXPECT_EQ(200, second["border"].toInt());
  EXPECT_EQ("delete", second["after-print"].toString());
  EXPECT_EQ("", second["archive"].toString());
  EXPECT_EQ("Spoolwatch file <N>", second["text-note"].toString());
  EXPECT_EQ("F", second["note-position"].toString());
  EXPECT_TRUE(second["active"].toBool());
  EXPECT_TRUE(second["pdf-fit"].toBool());

  // One channel on its own, as text and as JSON.
  const Result shown = shell.Run({"channel", "show", "2", "--json"});
  ASSERT_EQ(0, shown.code);
  // show --json gives exactly the object the list gives for that channel.
  EXPECT_EQ(channels[1].toObject(),
            QJsonDocument::fromJson(QByteArray::fromStdString(shown.out)).object());
  const Result text = shell.Run({"channel", "show", "1"});
  // The text form prints one "key: value" line per field, with yes or no for flags.
  EXPECT_NE(std::string::npos, text.out.find("\ncopies: 3\n")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("\nwatermark: yes\n")) << text.out;
}

// A channel file written elsewhere (an older program, the window) may hold anything: shown as text
// it never reaches the terminal raw, and as JSON it still reads back as it is.
TEST(Shell, ControlCharactersInStoredChannelsAreShownHarmlessly) {
  Shell shell;
  // The stored folder holds an escape sequence, a bell, a newline followed by text shaped like a
  // second list row, and the C1 control U+009B. The note holds DEL.
  const std::u16string folder = u"/srv/in\x1b]0;owned\x07\n2  active    /forged -> raw\x9b";
  PrintChannel c = ScannedChannel("/srv/x", "raw");
  c.InputFolder.Set(folder);
  c.TextNote.Set(u"note\x7f");
  shell.Seed({c});
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"channel", "list"}, {"channel", "show", "1"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const Result result = shell.Run(arguments);
    ASSERT_EQ(0, result.code) << result.err;
    EXPECT_EQ(std::string::npos, result.out.find_first_of("\x1b\x07\x7f")) << result.out;
    // U+009B reaches the output as the UTF-8 pair C2 9B, so it is looked for as that pair.
    EXPECT_EQ(std::string::npos, result.out.find("\xc2\x9b")) << result.out;
    EXPECT_EQ(std::string::npos, result.out.find("\n2  active")) << result.out;
  }
  // One channel, one line: no line forged.
  const std::string list = shell.Run({"channel", "list"}).out;
  // One channel gives exactly one newline, so the embedded newline was not printed as one.
  EXPECT_EQ(1, std::count(list.begin(), list.end(), '\n')) << list;
  const Result json = shell.Run({"channel", "list", "--json"});
  ASSERT_EQ(0, json.code) << json.err;
  EXPECT_EQ(std::string::npos, json.out.find_first_of("\x1b\x07\x7f")) << json.out;
  EXPECT_EQ(std::string::npos, json.out.find("\xc2\x9b")) << json.out;
  QJsonParseError error{};
  const QJsonDocument parsed = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error);
  ASSERT_EQ(QJsonParseError::NoError, error.error) << json.out;
  // The raw control bytes are absent, yet the parsed JSON yields the stored string unchanged, so
  // they were written as JSON escapes.
  EXPECT_EQ(QString::fromStdU16String(folder), parsed.array()[0].toObject()["folder"].toString());
  EXPECT_EQ(QString::fromStdU16String(u"note\x7f"),
            parsed.array()[0].toObject()["text-note"].toString());
}

TEST(Shell, SetChangesOnlyTheNamedFieldsAndDeleteMovesTheRestUp) {
  ASSERT_TRUE(testspooler::Ready());
  Shell shell;
  const fs::path a = shell.App() / "a";
  const fs::path b = shell.App() / "b";
  fs::create_directory(a);
  fs::create_directory(b);
  // Two full records on different printers. The first is changed, and the second must come through
  // the save untouched.
  const PrintChannel first = FullRecord(a, "raw");
  const PrintChannel second = FullRecord(b, "pdf");
  shell.Seed({first, second});

  const Result set = shell.Run({"channel", "set", "1", "--copies", "5", "--active", "no",
                                "--after-print", "move", "--note-position", "E", "--pdf-fit", "no",
                                "--stop-sequence", "<FF>", "--portrait", "yes"});
  ASSERT_EQ(0, set.code) << set.err;
  EXPECT_EQ("Print channel 1 saved: 1  inactive  " + a.string() + " -> raw\n", set.out);
  PrintChannel expected = first;
  expected.Copies.Set(5);
  expected.Active = 0;
  expected.MoveAfterPrint = 1;
  // Choosing move also clears DeleteAfterPrint. The options not named keep every other byte, the
  // record's reserved ones included.
  expected.DeleteAfterPrint = 0;
  expected.TextNotePosition = 'E';
  expected.PdfNoFit = 1;
  expected.StopSequence.Set("<FF>");
  expected.ForcePortrait = 1;
  {
    auto reader = shell.Reader();
    ASSERT_EQ(2, reader->ChannelCount());
    EXPECT_TRUE(SameBytes(expected, reader->ChannelTable()[0]));
    EXPECT_TRUE(SameBytes(second, reader->ChannelTable()[1]));
  }

  // Run has no terminal, so delete asks nothing. Channel 2 moves up into slot 1 byte for byte.
  const Result deleted = shell.Run({"channel", "delete", "1"});
  ASSERT_EQ(0, deleted.code) << deleted.err;
  auto reader = shell.Reader();
  ASSERT_EQ(1, reader->ChannelCount());
  EXPECT_TRUE(SameBytes(second, reader->ChannelTable()[0]));
  ASSERT_EQ(0, shell.Run({"channel", "delete", "1"}).code);
  EXPECT_EQ(0, shell.Reader()->ChannelCount());
  // An empty table prints nothing as text and "[]" plus a newline as JSON.
  EXPECT_EQ("", shell.Run({"channel", "list"}).out);
  EXPECT_EQ("[]\n", shell.Run({"channel", "list", "--json"}).out);
}

// The shell behaves like its neighbours: each row is a command line, what a person typed at the
// terminal (if one asked), the exit code, a part of what it printed, and what it changed on disk.
TEST(Shell, BehavesLikeItsNeighbours) {
  ASSERT_TRUE(testspooler::Ready());
  Shell shell;
  const fs::path in = shell.App() / "in";
  fs::create_directory(in);
  // Built now, but seeded only for the check at the end.
  PrintChannel unreachable = ScannedChannel((shell.App() / "in2").string(), "no_such_queue");
  // The shell runs in this process, so relative paths given to it are resolved against this
  // working directory.
  const fs::path cwd = fs::current_path();
  const std::string app = shell.App().Path().string();
  struct Row {
    std::vector<std::string> arguments;
    const char* typed;  // nullptr: no terminal
    int code;
    std::string printed;  // part of out, or of err when the code is not 0
    std::function<void()> onDisk;
  };
  // Each call builds a fresh kernel, so it reads the channel file as it is on disk at that moment.
  const auto channels = [&] { return shell.Reader()->ChannelCount(); };
  const std::vector<Row> rows = {
      {{"--version"}, nullptr, 0, std::string("spoolwatcher ") + kProgramVersion + "\n", {}},
      {{"chanel", "list"}, nullptr, 2, "Unknown command \"chanel\"; did you mean \"channel\"?", {}},
      {{"channel", "lsit"}, nullptr, 2, "Unknown command \"lsit\"; did you mean \"list\"?", {}},
      {{"stauts"}, nullptr, 2, "did you mean \"status\"?", {}},
      {{"frobnicate"}, nullptr, 2, "Unknown command \"frobnicate\"\n", {}},
      // A refused command changes nothing: no folder tree for a channel whose printer is missing.
      {{"channel", "add", "--folder", app + "/new/deep", "--printer", "no_such_queue"},
       nullptr,
       1,
       "Printer no_such_queue is not accessible",
       [&] {
         EXPECT_FALSE(fs::exists(shell.App() / "new"));
         EXPECT_EQ(1, channels());
       }},
      // A question changes nothing: no log file for it.
      {{"service", "status"},
       nullptr,
       3,
       "Service ",
       [&] { EXPECT_FALSE(fs::exists(shell.App() / "Spoolwatcher.log")); }},
      {{"status"}, nullptr, 3, "Scanning: nowhere", {}},
      // Paths are stored absolute.
      {{"channel", "set", "1", "--archive", "rel/archive"},
       nullptr,
       0,
       "saved",
       [&] {
         EXPECT_EQ((cwd / "rel/archive").string(),
                   platform::Utf16ToUtf8(shell.Reader()->Channel(0).ArchiveFolder.Get()));
       }},
      {{"settings", "DefaultFileFolder", "some/../drop"},
       nullptr,
       0,
       "DefaultFileFolder=" + (cwd / "drop").string() + "\n",
       [&] {
         EXPECT_EQ((cwd / "drop").string(),
                   platform::Utf16ToUtf8(shell.Reader()->DefaultFileFolder()));
       }},
      // Deleting asks on a terminal; no answer or "n" keeps the channel.
      {{"channel", "delete", "1"}, "n\n", 1, "Nothing deleted", [&] { EXPECT_EQ(1, channels()); }},
      {{"channel", "delete", "1"}, "", 1, "Nothing deleted", [&] { EXPECT_EQ(1, channels()); }},
      {{"channel", "delete", "1"}, "yes\n", 0, "?", [&] { EXPECT_EQ(0, channels()); }},
  };
  // Seeded only after the rows are built. The rows run in order on shared state: the last three
  // delete the one channel, refused twice and then confirmed by "yes", after which 0 remain. The
  // "?" row only checks that a question was printed.
  shell.Seed({ScannedChannel(in.string(), "raw")});
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.arguments));
    const Result result =
        row.typed ? shell.RunOnTerminal(row.arguments, row.typed) : shell.Run(row.arguments);
    EXPECT_EQ(row.code, result.code) << result.out << result.err;
    // For 0 and 3, the expected part is sought in standard output; for any other code, in the
    // error output.
    const std::string& printed = row.code == 0 || row.code == 3 ? result.out : result.err;
    EXPECT_NE(std::string::npos, printed.find(row.printed)) << printed;
    if (row.onDisk) row.onDisk();
  }
  // Asked or not: --yes deletes at once, and so does a script (no terminal).
  shell.Seed({ScannedChannel(in.string(), "raw"), ScannedChannel(in.string(), "raw")});
  // --yes deletes at once, even on a terminal with no answer typed, and no [y/N] prompt appears.
  // The plain Run that follows has no terminal, so it deletes the second channel without asking.
  const Result yes = shell.RunOnTerminal({"channel", "delete", "--yes", "1"}, "");
  EXPECT_EQ(0, yes.code) << yes.err;
  EXPECT_EQ(std::string::npos, yes.out.find("[y/N]"));
  EXPECT_EQ(0, shell.Run({"channel", "delete", "1"}).code);
  EXPECT_EQ(0, channels());

  // An application directory that is no folder is an error, not an empty list.
  const Result noFolder =
      shell.RunWithoutAppDir({"--app-dir", app + "/missing", "channel", "list"});
  // The missing directory is reported with code 1, and the shell must not create it.
  EXPECT_EQ(1, noFolder.code);
  EXPECT_NE(std::string::npos, noFolder.err.find("is not a folder")) << noFolder.err;
  EXPECT_FALSE(fs::exists(shell.App() / "missing"));

  // check: exits 1 for an active channel whose printer cannot print, and says which.
  shell.Seed({ScannedChannel(in.string(), "raw"), unreachable});
  // One active channel on raw is ready and one on a missing queue is not, so check exits 1 and
  // lists both with their state.
  const Result check = shell.Run({"check"});
  EXPECT_EQ(1, check.code);
  EXPECT_NE(std::string::npos, check.out.find(": printer ready\n")) << check.out;
  EXPECT_NE(std::string::npos, check.out.find("-> no_such_queue: printer not ready:")) << check.out;
}

// A name that is no UTF-8 (a file system may hold one) keeps the JSON output valid: the byte
// appears as \udcXX, which reads back into the same byte.
TEST(Shell, JsonStaysValidForNamesThatAreNoUtf8) {
  Shell shell;
  // The folder name holds the byte 0xFF, which is not valid UTF-8.
  shell.Seed({ScannedChannel("/srv/in-\xff-x", "raw")});
  const Result json = shell.Run({"channel", "list", "--json"});
  ASSERT_EQ(0, json.code) << json.err;
  // The raw byte must not appear in the JSON output, and Qt's parser must accept what is written
  // in its place.
  EXPECT_EQ(std::string::npos, json.out.find('\xff'));
  EXPECT_NE(std::string::npos, json.out.find("\"folder\":\"/srv/in-\\udcff-x\"")) << json.out;
  QJsonParseError error{};
  QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error);
  EXPECT_EQ(QJsonParseError::NoError, error.error) << json.out;
  // As text the byte shows as the replacement character.
  EXPECT_NE(std::string::npos, shell.Run({"channel", "list"}).out.find("/srv/in-\xEF\xBF\xBD-x"));
}

TEST(Shell, AFolderHoldingFilesMakesAnInactiveChannelUnlessAskedOtherwise) {
  ASSERT_TRUE(testspooler::Ready());
  Shell shell;
  const fs::path in = shell.App() / "busy";
  fs::create_directory(in);
  WriteFileBytes(in / "waiting.prn", "x");
  // Without --active, a folder that already holds files gives an inactive channel and a warning on
  // the error output, yet exit code 0. With --active yes, the channel is active. Either way the
  // waiting file stays where it is.
  const Result quiet = shell.Run({"channel", "add", "--folder", in.string(), "--printer", "raw"});
  ASSERT_EQ(0, quiet.code) << quiet.err;
  EXPECT_NE(std::string::npos,
            quiet.err.find("The folder is not empty. Already existing files may be deleted!"));
  const Result asked =
      shell.Run({"channel", "add", "--folder", in.string(), "--printer", "raw", "--active", "yes"});
  ASSERT_EQ(0, asked.code) << asked.err;
  auto reader = shell.Reader();
  ASSERT_EQ(2, reader->ChannelCount());
  EXPECT_EQ(0, reader->ChannelTable()[0].Active);
  EXPECT_EQ(1, reader->ChannelTable()[1].Active);
  EXPECT_TRUE(fs::exists(in / "waiting.prn"));
}

TEST(Shell, AnArchiveFolderThatCannotTakeFilesIsWarnedAboutAndTheChannelKept) {
  ASSERT_TRUE(testspooler::Ready());
  Shell shell;
  const fs::path in = shell.App() / "in";
  const fs::path done = shell.App() / "done";
  fs::create_directories(done);
  // The add creates the input folder. sub is made afterwards, inside it.
  ASSERT_EQ(0, shell.Run({"channel", "add", "--folder", in.string(), "--printer", "raw"}).code);
  fs::create_directory(in / "sub");
  struct Case {
    std::vector<std::string> options;
    std::string warning;  // empty: none
  };
  const std::string cannot =
      "Warning: Printed files of this channel can't be archived, so none "
      "will be printed: the archive folder ";
  // The cases run in order on channel 1, and each keeps the after-print choice of the one before.
  // The second and third still move, so they warn. The fourth deletes, so an archive inside the
  // input folder gives no warning. The fifth moves into an existing separate folder.
  const std::vector<Case> cases = {
      {{"--after-print", "move", "--archive", (shell.App() / "gone").string()},
       cannot + (shell.App() / "gone").string() + " does not exist\n"},
      {{"--archive", in.string()}, cannot + in.string() + " is the input folder\n"},
      {{"--archive", (in / "sub").string()},
       cannot + (in / "sub").string() + " lies inside the input folder\n"},
      {{"--after-print", "delete", "--archive", (in / "sub").string()}, ""},
      {{"--after-print", "move", "--archive", done.string()}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"channel", "set", "1"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Result result = shell.Run(arguments);
    // arguments[4] is the value of the first option, which labels each case in a failure message.
    SCOPED_TRACE(arguments[4]);
    EXPECT_EQ(0, result.code) << result.err;
    EXPECT_EQ(c.warning, result.err);
    // Even when warned about, the archive folder is stored as given, and the exit code stays 0.
    EXPECT_EQ(platform::Utf8ToUtf16(c.options.back()),
              shell.Reader()->Channel(0).ArchiveFolder.Get());
  }
  // An add whose archive is its own input folder is warned about the same way, but the channel is
  // still added.
  const Result added =
      shell.Run({"channel", "add", "--folder", (shell.App() / "two").string(), "--printer", "raw",
                 "--after-print", "move", "--archive", (shell.App() / "two").string()});
  EXPECT_EQ(0, added.code);
  EXPECT_NE(std::string::npos, added.err.find(cannot)) << added.err;
  EXPECT_EQ(2, shell.Reader()->ChannelCount());
}

// Another channel's input folder as the archive folder would loop files between the channels: the
// save warns as for the channel's own; a second active channel on one input folder is warned
// about too. Both are saved, as in the window.
TEST(Shell, ArchiveIntoAnotherChannelsFolderAndASharedInputFolderAreWarnedAbout) {
  ASSERT_TRUE(testspooler::Ready());
  Shell shell;
  const fs::path one = shell.App() / "one";
  const fs::path two = shell.App() / "two";
  ASSERT_EQ(0, shell.Run({"channel", "add", "--folder", one.string(), "--printer", "raw"}).code);
  fs::create_directories(one / "sub");
  const std::string cannot =
      "Warning: Printed files of this channel can't be archived, so none will be printed: the "
      "archive folder ";
  const Result intoOne = shell.Run({"channel", "add", "--folder", two.string(), "--printer", "raw",
                                    "--after-print", "move", "--archive", one.string()});
  EXPECT_EQ(0, intoOne.code);
  // Channel 2 archives into channel 1's input folder. The warning names the other channel by its
  // number.
  EXPECT_EQ(cannot + one.string() + " is the input folder of print channel 1\n", intoOne.err);
  const Result insideOne = shell.Run({"channel", "set", "2", "--archive", (one / "sub").string()});
  EXPECT_EQ(0, insideOne.code);
  EXPECT_EQ(cannot + (one / "sub").string() + " lies inside the input folder of print channel 1\n",
            insideOne.err);
  // And the other way round: channel 1 archiving into channel 2's folder.
  const Result intoTwo =
      shell.Run({"channel", "set", "1", "--after-print", "move", "--archive", two.string()});
  EXPECT_EQ(cannot + two.string() + " is the input folder of print channel 2\n", intoTwo.err);

  // A second active channel on channel 1's folder is warned about. Set to inactive, it no longer
  // is, so the error output is empty.
  const Result shared = shell.Run(
      {"channel", "add", "--folder", one.string(), "--printer", "raw", "--active", "yes"});
  EXPECT_EQ(0, shared.code) << shared.err;
  EXPECT_EQ("Warning: Print channel 3 takes files from the same input folder as print channel 1 (" +
                one.string() + "): each file is printed by whichever lists it first\n",
            shared.err);
  const Result inactive = shell.Run({"channel", "set", "3", "--active", "no"});
  EXPECT_EQ("", inactive.err);
  EXPECT_EQ(3, shell.Reader()->ChannelCount());
}

TEST(Shell, ChannelTestShowsTheWindowsChecks) {
  ASSERT_TRUE(testspooler::Ready());
  Shell shell;
  const fs::path in = shell.App() / "in";
  fs::create_directory(in);
  // The queue exists only for this test. Removing it below makes the same channel fail its printer
  // check.
  testspooler::ScopedQueue queue(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  shell.Seed({ScannedChannel(in.string(), queue.Name()),
              ScannedChannel((shell.App() / "gone").string(), "raw")});

  const Result good = shell.Run({"channel", "test", "1"});
  EXPECT_EQ(0, good.code) << good.out << good.err;
  EXPECT_NE(std::string::npos,
            good.out.find("OK:    Full access to folder " + in.string() + " verified\n"));
  EXPECT_NE(std::string::npos, good.out.find("Win API normal access: passed\n"));
  EXPECT_NE(std::string::npos, good.out.find("Printer driver access established!\n"));

  queue.Remove();
  const Result noPrinter = shell.Run({"channel", "test", "1"});
  EXPECT_EQ(1, noPrinter.code);
  // The printer failure gives exit code 1 and the window's numbered message.
  EXPECT_NE(std::string::npos, noPrinter.out.find("100 Printer driver couldn't be accessed\n"));
  EXPECT_NE(std::string::npos, noPrinter.out.find("Printer driver access not sufficient !\n"));

  const Result noFolder = shell.Run({"channel", "test", "2"});
  EXPECT_EQ(1, noFolder.code);
  EXPECT_NE(
      std::string::npos,
      noFolder.out.find("ERROR: Folder " + (shell.App() / "gone").string() + " can't be found\n"));
  EXPECT_NE(std::string::npos, noFolder.out.find("201 File input folder is no longer available\n"));
  // The check of a missing input folder reports it and must not create it.
  EXPECT_FALSE(fs::exists(shell.App() / "gone"));
}

TEST(Shell, SettingsAreShownAndWrittenThroughTheKernel) {
  Shell shell;
  // The file uses CRLF line ends and holds a key the program does not know, which must survive the
  // writes below.
  WriteFileBytes(shell.App() / "Spoolwatcher.ini",
                 "[System]\r\nMaxCPUload=70\r\nOwnKey=kept\r\n[Operation]\r\nMaxLogSize=500\r\n");
  const Result all = shell.Run({"settings"});
  ASSERT_EQ(0, all.code);
  EXPECT_NE(std::string::npos, all.out.find("\nMaxCPUload=70\n"));
  EXPECT_NE(std::string::npos, all.out.find("\nMaxLogSize=500\n"));
  EXPECT_NE(std::string::npos, all.out.find("\nLogDate=1\n"));  // a missing key: its default

  // Key names are matched case-insensitively. A single key prints its value alone.
  EXPECT_EQ("70\n", shell.Run({"settings", "maxcpuload"}).out);
  const Result changed = shell.Run({"settings", "MaxCPUload", "80"});
  ASSERT_EQ(0, changed.code) << changed.err;
  EXPECT_EQ("MaxCPUload=80\n", changed.out);
  ASSERT_EQ(0, shell.Run({"settings", "UseHQengine", "1"}).code);
  ASSERT_EQ(0, shell.Run({"settings", "DefaultFileFolder", "/srv/print in"}).code);

  C_Kernel kernel(shell.App().AppDirectory());
  C_KLog log(kernel.AppDirectory() + "Spoolwatcher.log");
  kernel.AttachLog(&log);
  ASSERT_EQ(1, kernel.ReadSettings(true));
  EXPECT_EQ(80, kernel.MaxCPUload());
  EXPECT_TRUE(kernel.UseHQengine());
  EXPECT_EQ(u"/srv/print in", kernel.DefaultFileFolder());
  // MaxLogSize from the Operation section ends up as the log's MaxLines.
  EXPECT_EQ(500, log.MaxLines);
  EXPECT_NE(std::string::npos, ReadFileBytes(shell.App() / "Spoolwatcher.ini").find("OwnKey=kept"));
}

// The document limits came after the file's other keys: a file whose user never sets one stays
// byte for byte as it was when another key is written; a limit once set is written and read.
TEST(Shell, DocumentLimitsAreWrittenOnlyOnceSet) {
  Shell shell;
  const fs::path ini = shell.App() / "Spoolwatcher.ini";
  WriteFileBytes(ini, "[System]\r\nMaxCPUload=70\r\n");
  const Result all = shell.Run({"settings"});
  ASSERT_EQ(0, all.code);
  for (const char* shown :
       {"\nMaxPages=10000\n", "\nMaxDocumentMemory=1024\n", "\nMaxDocumentTime=600\n"})
    EXPECT_NE(std::string::npos, all.out.find(shown)) << shown;
  ASSERT_EQ(0, shell.Run({"settings", "MaxCPUload", "80"}).code);
  // Writing another key must not add a Limits section to a file that had none.
  EXPECT_EQ(std::string::npos, ReadFileBytes(ini).find("Limits")) << ReadFileBytes(ini);

  const Result set = shell.Run({"settings", "maxdocumenttime", "60"});
  ASSERT_EQ(0, set.code) << set.err;
  EXPECT_EQ("MaxDocumentTime=60\n", set.out);
  // The first limit set creates [Limits] holding only that key. The unset MaxPages is still not
  // written.
  EXPECT_NE(std::string::npos, ReadFileBytes(ini).find("[Limits]\r\nMaxDocumentTime=60\r\n"));
  EXPECT_EQ(std::string::npos, ReadFileBytes(ini).find("MaxPages"));
  EXPECT_EQ(1, shell.Run({"settings", "MaxDocumentMemory", "10"}).code);  // below 64 MB

  C_Kernel kernel(shell.App().AppDirectory());
  ASSERT_EQ(1, kernel.ReadSettings(true));
  EXPECT_EQ(60, kernel.Settings().MaxDocumentTime);
  // The memory limit, never written, reads back as its default of 1024.
  EXPECT_EQ(1024, kernel.Settings().MaxDocumentMemory);
  // Back to its default, the key stays and says so.
  ASSERT_EQ(0, shell.Run({"settings", "MaxDocumentTime", "600"}).code);
  EXPECT_NE(std::string::npos, ReadFileBytes(ini).find("MaxDocumentTime=600\r\n"));
}

TEST(Shell, ServiceStartIsRefusedWhileADesktopInstanceScansTheSameChannels) {
  Shell shell;
  // A desktop instance scanning this application directory holds the scanning lock on its Temp.
  fs::create_directories(shell.App() / "Temp");
  // The test process itself holds the lock for as long as scanning lives, standing in for a
  // scanning desktop instance.
  auto scanning = platform::Lock::OnFolder((shell.App() / "Temp").string(), 1000);
  ASSERT_TRUE(scanning);
  const auto refused = shell.Run({"service", "start"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(
      refused.err.find("A desktop instance scans the channels of " + shell.App().AppDirectory() +
                       " now: stop its scanning before starting the service"),
      std::string::npos)
      << refused.err;
}

TEST(Shell, StatusCheckAndLogTellWhatIsThere) {
  ASSERT_TRUE(testspooler::Ready());
  Shell shell;
  const fs::path in = shell.App() / "in";
  fs::create_directory(in);
  PrintChannel off = ScannedChannel(in.string(), "raw");
  // Any value other than 1 counts as inactive, so this channel is off.
  off.Active = 2;  // only 1 is active
  shell.Seed({ScannedChannel(in.string(), "raw"), off});
  {
    C_KLog log(shell.App().AppDirectory() + "Spoolwatcher.log");
    // Written through the program's own logger, so each line has the logger's stamp in front.
    for (const char16_t* line : {u"first line", u"ERROR Ünïcode line", u"last line"})
      log.WriteLine(line);
  }
  const Result quiet = shell.Run({"status"});
  // Exit code 3 while nothing scans. With no copies held or failed, both counts are 0.
  ASSERT_EQ(3, quiet.code);  // nothing scans
  EXPECT_NE(std::string::npos, quiet.out.find("Copies awaiting their print: 0\n")) << quiet.out;
  EXPECT_NE(std::string::npos, quiet.out.find("Copies of failed prints (Failed): 0\n"));
  // A copy held for its job (a crafted name included) and one kept in Failed are each shown.
  C_Kernel kernel(shell.App().AppDirectory());
  HeldCopies held(kernel);
  ASSERT_TRUE(kernel.EnsureTempFolder());
  ASSERT_TRUE(held.EnsureSentFolder());
  const fs::path work = shell.App() / "printfile.prn";
  WriteFileBytes(work, "job data");
  const platform::Result<void> taken =
      held.Hold(work.string(), u"raw", u"one\nline.prn", u"/in", {17, 18}, {});
  ASSERT_TRUE(taken) << testspooler::Why(taken);
  const std::vector<HeldPrintFile> copies = HeldPrintFiles(kernel);
  ASSERT_EQ(1u, copies.size());
  fs::create_directory(shell.App() / "Failed");
  const fs::path kept = shell.App() / "Failed" / "late.prn";
  WriteFileBytes(kept, "x");
  // Part of a copy into "Failed" that a stop cut short: no failed print.
  WriteFileBytes(shell.App() / "Failed" / ".spoolwatch-77-0123abcd0123abcd.part", "half");
  const Result status = shell.Run({"status"});
  ASSERT_EQ(3, status.code);
  EXPECT_NE(std::string::npos, status.out.find("Print channels: 2 (1 active)\n")) << status.out;
  EXPECT_NE(std::string::npos, status.out.find("Scanning: nowhere")) << status.out;
  EXPECT_NE(std::string::npos,
            status.out.find("Copies awaiting their print: 1\n  one\u2424line.prn "
                            "on raw, job 17 18: " +
                            copies[0].copyPath + "\n"))
      << status.out;
  EXPECT_NE(std::string::npos,
            status.out.find("Copies of failed prints (Failed): 1\n  " + kept.string() + "\n"))
      << status.out;
  EXPECT_NE(std::string::npos, status.out.find("   last line\n")) << status.out;

  // -n 2 prints the last two lines. The first 12 bytes of each printed line are cut off before
  // comparing, and the non-ASCII text comes out as UTF-8.
  const Result log = shell.Run({"log", "-n", "2"});
  ASSERT_EQ(0, log.code);
  const std::size_t cut = log.out.find('\n');
  ASSERT_NE(std::string::npos, cut);
  EXPECT_EQ("   ERROR Ünïcode line", log.out.substr(12, cut - 12)) << log.out;
  EXPECT_EQ("   last line\n", log.out.substr(cut + 1 + 12));
  // A negative count is refused with code 1.
  EXPECT_EQ(1, shell.Run({"log", "-n", "-1"}).code);

  const Result check = shell.Run({"check"});
  // The missing settings file shows up as an ERROR line in the report, yet check still exits 0.
  EXPECT_EQ(0, check.code) << check.out;  // no settings file yet: a first start, no fault
  EXPECT_NE(std::string::npos, check.out.find("ERROR Ini-file not found: "));
  EXPECT_NE(std::string::npos, check.out.find("Print channel 1  active    " + in.string() +
                                              " -> raw: printer ready\n"))
      << check.out;
  EXPECT_NE(std::string::npos, check.out.find("\nSystem Check\n"));
  EXPECT_NE(std::string::npos, check.out.find("OK:    Full access to folder " +
                                              shell.App().Path().string() + " verified"));
  // With StartUpCheck set, check also runs the full startup listing, which names every channel,
  // including the inactive channel 2.
  ASSERT_EQ(0, shell.Run({"settings", "StartUpCheck", "1"}).code);
  const Result full = shell.Run({"check"});
  EXPECT_EQ(0, full.code) << full.out;
  EXPECT_NE(std::string::npos, full.out.find("Print channel 2 ==> raw\n")) << full.out;
}
