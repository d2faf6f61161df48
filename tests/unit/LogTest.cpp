#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <regex>

#include "Fixtures.h"
#include "TempDir.h"
#include "Unprivileged.h"
#include "kernel/Log.h"
#include "kernel/LogSink.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

const std::string kBom("\xFF\xFE", 2);
const std::string kCrLf("\r\0\n\0", 4);

std::string LogPath(const TempDir& dir) {
  return (dir / "Spoolwatcher.log").string();
}

// The file's lines, decoded, without the byte order mark.
std::vector<std::u16string> FileLines(const std::string& path) {
  std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(kBom, bytes.substr(0, 2));
  std::vector<std::u16string> lines;
  std::u16string line;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                       (static_cast<uint8_t>(bytes[i + 1]) << 8));
    if (c == u'\r') continue;
    if (c == u'\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  EXPECT_TRUE(line.empty()) << "last line lacks CR LF";
  return lines;
}

}  // namespace

TEST(Log, MissingFileIsCreatedWithBomHeaderAndBlank) {
  TempDir dir;
  C_KLog log(LogPath(dir));
  EXPECT_EQ(kBom + Utf16Le(u"Spoolwatch Log-File - Do NOT edit!") + kCrLf + Utf16Le(u" ") + kCrLf,
            ReadFileBytes(LogPath(dir)));
  EXPECT_EQ(2u, log.Lines.size());
}

TEST(Log, AppendedLinesAreStampedAndCarryNoBom) {
  TempDir dir;
  C_KLog log(LogPath(dir));
  std::string before = ReadFileBytes(LogPath(dir));
  log.WriteLine(u"Print channel scanning stopped");
  log.WriteLine(u"x");  // shorter than two characters: a blank line without stamp
  std::string after = ReadFileBytes(LogPath(dir));
  ASSERT_EQ(before, after.substr(0, before.size()));
  std::string appended = after.substr(before.size());
  EXPECT_NE(kBom, appended.substr(0, 2));
  EXPECT_EQ(Utf16Le(u" ") + kCrLf, appended.substr(appended.size() - 6));

  std::string first = platform::Utf16ToUtf8(FileLines(LogPath(dir))[2]);
  EXPECT_TRUE(std::regex_match(
      first, std::regex(R"(\d\d\.\d\d\. \d\d.\d\d   Print channel scanning stopped)")))
      << first;
  EXPECT_FALSE(log.IsOpen()) << "the file stays open only while a line is written";
}

TEST(Log, EightBitLinesAreConvertedFromTheCodePage) {
  // A character set that holds the characters below, whatever locale the test was started in.
  struct CharacterSet {
    std::string previous = std::setlocale(LC_CTYPE, nullptr);
    ~CharacterSet() { std::setlocale(LC_CTYPE, previous.c_str()); }
  } restore;
  ASSERT_NE(nullptr, std::setlocale(LC_CTYPE, "C.UTF-8")) << "glibc builds C.UTF-8 in";

  TempDir dir;
  C_KLog log(LogPath(dir));
  // Two-, three- and four-byte sequences: a byte-wise widening or a lost surrogate pair shows.
  log.WriteLine(
      std::string_view("Drucker f\xC3\xBCr B\xC3\xBCro \xE2\x82\xAC \xF0\x9D\x84\x9E bereit"));
  const std::u16string expected = u"Drucker f\u00FCr B\u00FCro \u20AC \U0001D11E bereit";
  ASSERT_EQ(3u, log.Lines.size());
  const std::u16string kept = log.Lines.back();
  EXPECT_TRUE(kept.ends_with(expected)) << platform::Utf16ToUtf8(kept);
  const std::u16string written = FileLines(LogPath(dir)).back();
  EXPECT_TRUE(written.ends_with(expected)) << platform::Utf16ToUtf8(written);
}

TEST(Log, ReachingMaxLinesCutsTheOldestThird) {
  TempDir dir;
  C_KLog log(LogPath(dir));
  log.MaxLines = 100;
  for (int i = 3; i <= 99; ++i) log.WriteLine(u"line " + platform::Utf8ToUtf16(std::to_string(i)));
  ASSERT_EQ(99u, log.Lines.size());
  log.WriteLine(u"line 100");
  ASSERT_EQ(67u, log.Lines.size());
  EXPECT_EQ(u"Spoolwatch Log-File - Do NOT edit!", log.Lines[0]);
  EXPECT_EQ(u" ", log.Lines[1]);
  // The newest 65 lines are kept: lines 36 to 100.
  EXPECT_NE(std::u16string::npos, log.Lines[2].find(u"line 36"));
  EXPECT_NE(std::u16string::npos, log.Lines[66].find(u"line 100"));
  EXPECT_EQ(log.Lines, FileLines(LogPath(dir)));
}

TEST(Log, LoadedFileLongerThanMaxLinesShrinksByAThirdOfMaxLinesPerWrite) {
  TempDir dir;
  std::string bytes = kBom;
  for (int i = 0; i < 400; ++i) bytes += Utf16Le(u"old line") + kCrLf;
  WriteFileBytes(LogPath(dir), bytes);
  C_KLog log(LogPath(dir));
  ASSERT_EQ(400u, log.Lines.size());
  log.MaxLines = 150;
  log.WriteLine(u"a");
  EXPECT_EQ(351u, log.Lines.size());  // 401 - 50
  log.WriteLine(u"b");
  EXPECT_EQ(302u, log.Lines.size());
  for (int i = 0; i < 4; ++i) log.WriteLine(u"c");
  EXPECT_EQ(106u, log.Lines.size());
  log.WriteLine(u"d");  // below the limit now: appended without a cut
  EXPECT_EQ(107u, log.Lines.size());
  EXPECT_EQ(log.Lines, FileLines(LogPath(dir)));
}

TEST(Log, MaxLinesOutsideItsRangeFallsBackToThousand) {
  for (int32_t bad : {99, 10001, 0, -5}) {
    TempDir dir;
    C_KLog log(LogPath(dir));
    log.MaxLines = bad;
    log.WriteLine(u"text");
    EXPECT_EQ(1000, log.MaxLines) << bad;
  }
  TempDir dir;
  C_KLog log(LogPath(dir));
  for (int32_t good : {100, 10000}) {
    log.MaxLines = good;
    log.WriteLine(u"text");
    EXPECT_EQ(good, log.MaxLines);
  }
}

TEST(Log, ExistingFileIsLoadedNotRewritten) {
  TempDir dir;
  std::string bytes = kBom + Utf16Le(u"Spoolwatch Log-File - Do NOT edit!") + kCrLf +
                      Utf16Le(u" ") + kCrLf + Utf16Le(u"01.02. 03:04   earlier") + kCrLf;
  WriteFileBytes(LogPath(dir), bytes);
  C_KLog log(LogPath(dir));
  EXPECT_EQ(bytes, ReadFileBytes(LogPath(dir)));
  ASSERT_EQ(3u, log.Lines.size());
  EXPECT_EQ(u"01.02. 03:04   earlier", log.Lines[2]);
}

TEST(Log, ShortPathIsNeitherLoadedNorCreated) {
  C_KLog log("ab");
  EXPECT_TRUE(log.Lines.empty());
  EXPECT_EQ(1000, log.MaxLines);
}

TEST(Log, UnwritableFileDropsTheLineSilently) {
  TempDir dir;
  C_KLog log((dir / "missing-folder" / "Spoolwatcher.log").string());
  std::vector<std::u16string> before = log.Lines;
  log.WriteLine(u"lost");
  EXPECT_EQ(before, log.Lines);
}

TEST(Log, OneMessageIsOneValidLineWhateverItHolds) {
  struct Case {
    std::u16string message;
    std::u16string stored;  // the message as the file and the view hold it
  };
  const Case cases[] = {
      // A file name that would forge a time-stamped line of its own.
      {u"File a.prn\r\n12.13. 07:53   File forged.prn was successfully sent",
       u"File a.prn\u2424\u242412.13. 07:53   File forged.prn was successfully sent"},
      {u"File a\rb\nc.prn", u"File a\u2424b\u2424c.prn"},
      {u"File a\u0085b\u2028c\u2029d\u000Be\u000Cf.prn",
       u"File a\u2424b\u2424c\u2424d\u2424e\u2424f.prn"},
      {u"File a\tb\u0001c\u007Fd\u009Be.prn", u"File a?b?c?d?e.prn"},
      // A name whose byte 0xFF was no valid UTF-8 travels as a lone surrogate.
      {u"File " + platform::Utf8ToUtf16("df\xFF.prn") + u" was moved",
       u"File df\uFFFD.prn was moved"},
      {u"File \xD83D"
       u"a.prn \xDE00",
       u"File \uFFFDa.prn \uFFFD"},
      {u"File \U0001F600.prn", u"File \U0001F600.prn"},  // a whole pair stays
  };
  TempDir dir;
  C_KLog log(LogPath(dir));
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.stored));
    std::size_t before = log.Lines.size();
    log.WriteLine(c.message);
    ASSERT_EQ(before + 1, log.Lines.size());
    EXPECT_EQ(u"   " + c.stored,
              log.Lines.back().substr(log.Lines.back().size() - c.stored.size() - 3));
    std::u16string view = LogViewLine(c.message);
    EXPECT_EQ(u"  " + c.stored, view.substr(view.size() - c.stored.size() - 2));
    EXPECT_TRUE(StrictUtf16LeToUtf8(Utf16Le(view)));
  }
  EXPECT_TRUE(StrictUtf16LeToUtf8(ReadFileBytes(LogPath(dir)))) << "the file is no valid UTF-16";
  EXPECT_EQ(log.Lines, FileLines(LogPath(dir)));
  C_KLog reloaded(LogPath(dir));
  EXPECT_EQ(log.Lines, reloaded.Lines);
}

namespace {

// A log of `count` lines: the header, the blank line and numbered older lines.
void WriteLogOfLines(const std::string& path, int count) {
  std::string bytes = kBom + Utf16Le(C_KLog::kHeader) + kCrLf + Utf16Le(u" ") + kCrLf;
  for (int i = 3; i <= count; ++i)
    bytes +=
        Utf16Le(u"01.02. 03:04   old line " + platform::Utf8ToUtf16(std::to_string(i))) + kCrLf;
  WriteFileBytes(path, bytes);
}

}  // namespace

TEST(Log, ALineTheDiskTakesOnlyInPartIsTakenBack) {
  TempDir dir;
  C_KLog log(LogPath(dir));
  log.WriteLine(u"Print channel scanning started");
  const auto size = fs::file_size(LogPath(dir));
  // The disk fills up in the middle of the next line.
  EXPECT_TRUE(RunWithFileSizeLimit(size + 20, [&] {
    log.WriteLine(u"Print-file /in/df1.prn couldn't be moved to the temporary directory");
    return fs::file_size(LogPath(dir)) == size;
  }));
  log.WriteLine(u"File df1.prn was successfully sent to printer ");
  std::vector<std::u16string> lines = FileLines(LogPath(dir));
  ASSERT_EQ(4u, lines.size());
  EXPECT_NE(std::u16string::npos, lines[3].find(u"   File df1.prn was successfully sent"));
  EXPECT_EQ(log.Lines, lines);
}

// The folder is not writable, the log file is: no file can be made beside it for the cut.
TEST(Log, ACutInAFolderWithoutWriteRightsRewritesTheFileInPlace) {
  TempDir dir;
  const fs::path folder = dir / "locked";
  fs::create_directory(folder);
  const std::string path = (folder / "Spoolwatcher.log").string();
  WriteLogOfLines(path, 99);
  fs::permissions(path, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                           fs::perms::others_exec));
  fs::permissions(dir.Path(), fs::perms::others_exec, fs::perm_options::add);
  const auto cut = [&path] {
    C_KLog log(path);
    log.MaxLines = 100;
    log.WriteLine(u"line 100");
    return std::vector<std::string>{std::to_string(log.Lines.size())};
  };
  std::vector<std::string> result;
  if (geteuid() == 0) {
    result = AsNobody(cut);
  } else {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    result = cut();
    fs::permissions(folder, fs::perms::owner_all);
  }
  EXPECT_EQ(std::vector<std::string>{"67"}, result);
  std::vector<std::u16string> lines = FileLines(path);
  ASSERT_EQ(67u, lines.size());
  EXPECT_EQ(C_KLog::kHeader, lines[0]);
  EXPECT_NE(std::u16string::npos, lines[66].find(u"line 100"));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

namespace {

// Sets the append-only attribute of a file until the end of the test: the file takes new lines
// but can be neither replaced nor written over.
class AppendOnly {
 public:
  explicit AppendOnly(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    int flags = 0;
    set_ = fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags |= FS_APPEND_FL, ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
  }
  ~AppendOnly() {
    int flags = 0;
    if (set_ && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_APPEND_FL;
      ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) close(fd_);
  }
  AppendOnly(const AppendOnly&) = delete;
  AppendOnly& operator=(const AppendOnly&) = delete;
  bool Set() const { return set_; }

 private:
  int fd_;
  bool set_ = false;
};

}  // namespace

TEST(Log, ACutThatCannotBeWrittenKeepsEveryLineAndIsReportedOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "the append-only attribute needs root";
  TempDir dir;
  WriteLogOfLines(LogPath(dir), 99);
  AppendOnly appendOnly(LogPath(dir));
  ASSERT_TRUE(appendOnly.Set()) << "the file system offers no append-only attribute";
  C_KLog log(LogPath(dir));
  log.MaxLines = 100;
  log.WriteLine(u"line 100");
  log.WriteLine(u"line 101");
  std::vector<std::u16string> lines = FileLines(LogPath(dir));
  EXPECT_EQ(log.Lines, lines);
  ASSERT_EQ(102u, lines.size());
  EXPECT_NE(std::u16string::npos, lines[99].find(u"   line 100"));
  EXPECT_NE(std::u16string::npos,
            lines[100].find(u"   ERROR The log file " + platform::Utf8ToUtf16(LogPath(dir)) +
                            u" couldn't be shortened to its line limit: "));
  EXPECT_NE(std::u16string::npos, lines[101].find(u"   line 101"));
}
