/*
 * Reads the log, skips a leading FF FE byte order mark, assembles little-endian UTF-16 units and
 * splits the text at CR LF pairs. An odd final byte is ignored, and a bare LF stays inside its
 * line. The file name is appended to appDirectory without a separator, so the directory text must
 * end with one.
 */
#include "shell/LogText.h"

#include "platform/Files.h"
#include "platform/Text.h"

std::vector<std::string> LogFileLines(const std::string& appDirectory) {
  const auto bytes =
      platform::ReadWholeFile(platform::CodePageToUtf8(appDirectory + "Spoolwatcher.log"));
  std::vector<std::string> lines;
  if (!bytes) return lines;
  std::u16string text;
  std::size_t at = bytes->size() >= 2 && bytes->compare(0, 2, "\xFF\xFE") == 0 ? 2 : 0;
  for (; at + 1 < bytes->size(); at += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>((*bytes)[at]) |
                                  (static_cast<unsigned char>((*bytes)[at + 1]) << 8));
  }
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
    lines.push_back(platform::Utf16ToUtf8(std::u16string_view(text).substr(start, end - start)));
  // A last line without its line end is still being written: it comes with the next read.
  return lines;
}

// A count of 0 removes every line; a count above the line count keeps all.
std::vector<std::string> LastLogLines(const std::string& appDirectory, std::size_t count) {
  std::vector<std::string> lines = LogFileLines(appDirectory);
  if (lines.size() > count)
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}
