#pragma once
// The log file "Spoolwatcher.log": UTF-16LE lines ending in CR LF, a header line and a blank line
// first, every other line time-stamped. The whole file is kept as a list of lines; when the list
// reaches MaxLines its oldest third is cut and the file rewritten.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

class C_KLog {
 public:
  static constexpr char16_t kHeader[] = u"Spoolwatch Log-File - Do NOT edit!";
  static constexpr std::size_t kMaxPathChars = 510;

  // Path as 8-bit text. A path longer than two characters is loaded when the file exists, or
  // created with the header and the blank line when it does not.
  explicit C_KLog(std::string_view path);
  ~C_KLog();
  C_KLog(const C_KLog&) = delete;
  C_KLog& operator=(const C_KLog&) = delete;

  void WriteLine(std::u16string_view text);
  // 8-bit text in the system code page.
  void WriteLine(std::string_view text);

  bool Open();
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  std::string LogFileName;
  int32_t MaxLines = 1000;
  std::vector<std::u16string> Lines;

 private:
  void Rewrite();
  std::string SystemPath() const;

  platform::File file_;
};

// "mm.dd. hh:nn" of the current local time, with the locale's time separator.
std::u16string LogTimeStamp();
