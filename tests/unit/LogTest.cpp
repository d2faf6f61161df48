#include <gtest/gtest.h>

#include <regex>

#include "Fixtures.h"
#include "TempDir.h"
#include "kernel/Log.h"
#include "platform/Text.h"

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
  TempDir dir;
  C_KLog log(LogPath(dir));
  log.WriteLine(std::string_view("... service is running"));
  EXPECT_NE(std::u16string::npos, log.Lines.back().find(u"... service is running"));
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
