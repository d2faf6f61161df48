// The log file written by the Windows flavour: the same bytes as on Linux (UTF-16LE, CR LF, the
// header), its 8-bit lines taken from the system code page, and the file shared with readers.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <regex>
#include <string>

#include "kernel/Log.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

const std::string kBom("\xFF\xFE", 2);
const std::string kCrLf("\r\0\n\0", 4);

std::string Utf16Le(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

class LogFolder : public ::testing::Test {
 protected:
  LogFolder() {
    folder_ =
        fs::temp_directory_path() / ("spoolwatch-log-" + std::to_string(GetCurrentProcessId()) +
                                     "-" + std::to_string(GetTickCount64()));
    fs::create_directories(folder_);
  }
  ~LogFolder() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // The log's path as the kernel takes it: 8-bit text of the system code page.
  std::string LogPath() const {
    return platform::Utf16ToCodePage((folder_ / "Spoolwatcher.log").u16string());
  }
  std::string Bytes() const {
    return platform::ReadWholeFile(
               platform::Utf16ToUtf8((folder_ / "Spoolwatcher.log").u16string()))
        .value_or("(unreadable)");
  }

 private:
  fs::path folder_;
};

}  // namespace

TEST_F(LogFolder, FileHasTheFormatsBytesAndStampedLines) {
  C_KLog log(LogPath());
  const std::string created = kBom + Utf16Le(C_KLog::kHeader) + kCrLf + Utf16Le(u" ") + kCrLf;
  ASSERT_EQ(Bytes(), created);
  log.WriteLine(u"Print channel scanning stopped");
  const std::string after = Bytes();
  ASSERT_EQ(after.substr(0, created.size()), created);
  const std::string appended = after.substr(created.size());
  ASSERT_EQ(appended.size() % 2, 0u);
  std::u16string line;
  for (std::size_t i = 0; i + 1 < appended.size(); i += 2) {
    line += static_cast<char16_t>(static_cast<uint8_t>(appended[i]) |
                                  (static_cast<uint8_t>(appended[i + 1]) << 8));
  }
  ASSERT_TRUE(line.ends_with(u"\r\n")) << "a line ends in CR LF";
  line.resize(line.size() - 2);
  // The stamp's separator is the user's time separator, one character.
  EXPECT_TRUE(
      std::regex_match(platform::Utf16ToUtf8(line),
                       std::regex(R"(\d\d\.\d\d\. \d\d.\d\d   Print channel scanning stopped)")))
      << platform::Utf16ToUtf8(line);
  EXPECT_FALSE(log.IsOpen()) << "the file stays open only while a line is written";
}

TEST_F(LogFolder, EightBitLinesComeFromTheSystemCodePage) {
  C_KLog log(LogPath());
  // "ü" and "é" as the code page writes them, whichever it is.
  const std::u16string text = u"Drucker f\u00FCr B\u00FCro caf\u00E9 bereit";
  const std::string eightBit = platform::Utf16ToCodePage(text);
  ASSERT_EQ(platform::CodePageToUtf16(eightBit), text) << "code page " << GetACP();
  log.WriteLine(std::string_view(eightBit));
  ASSERT_EQ(log.Lines.size(), 3u);
  EXPECT_TRUE(log.Lines.back().ends_with(text)) << platform::Utf16ToUtf8(log.Lines.back());
  EXPECT_TRUE(Bytes().ends_with(Utf16Le(text) + kCrLf));
}

TEST_F(LogFolder, ExistingFileIsLoadedAndCutAtItsLineLimit) {
  std::string bytes = kBom;
  for (int i = 0; i < 150; ++i) bytes += Utf16Le(u"01.02. 03:04   old line") + kCrLf;
  const std::string path = platform::Utf16ToUtf8(platform::CodePageToUtf16(LogPath()));
  ASSERT_TRUE(platform::WriteFileReplacing(path, bytes.data(), bytes.size()));
  C_KLog log(LogPath());
  EXPECT_EQ(Bytes(), bytes) << "loading rewrote the file";
  ASSERT_EQ(log.Lines.size(), 150u);
  log.MaxLines = 150;
  log.WriteLine(u"new line");
  // The oldest third (50 lines) goes, the new line comes: 101, in the file as in the list.
  ASSERT_EQ(log.Lines.size(), 101u);
  std::string expected = kBom;
  for (const std::u16string& kept : log.Lines) expected += Utf16Le(kept) + kCrLf;
  EXPECT_EQ(Bytes(), expected);
  EXPECT_TRUE(log.Lines.back().ends_with(u"   new line"));
}
