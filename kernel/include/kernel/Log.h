#pragma once
// The log file "Spoolwatcher.log": UTF-16LE lines ending in CR LF, a header line and a blank line
// first, every other line time-stamped. The whole file is kept as a list of lines; when the list
// reaches MaxLines its oldest third is cut and the file rewritten.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

class C_KLog final {
 public:
  static constexpr char16_t kHeader[] = u"Spoolwatch Log-File - Do NOT edit!";
  static constexpr std::size_t kMaxPathChars = 510;

  // Path as 8-bit text. A path longer than two characters is loaded when the file exists, or
  // created with the header and the blank line when it does not.
  explicit C_KLog(std::string_view path);
  ~C_KLog();
  C_KLog(const C_KLog&) = delete;
  C_KLog& operator=(const C_KLog&) = delete;

  // The text is stored as LogSafeText makes it. A line the file cannot take whole is not kept
  // at all, in the file or in Lines.
  void WriteLine(std::u16string_view text);
  // 8-bit text in the system code page.
  void WriteLine(std::string_view text);

  bool Open();
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  // Sees every line handed to WriteLine, with its text and the line the file gets, even when the
  // file cannot be written: the foreground role echoes it, the service role sends it to the
  // journal.
  std::function<void(std::u16string_view text, std::u16string_view line)> Mirror;

  std::string LogFileName;
  int32_t MaxLines = 1000;
  std::vector<std::u16string> Lines;

 private:
  // Appends one line to the open file and to Lines; false (nothing kept) when it failed.
  bool Append(const std::u16string& line);
  // Replaces the file by these lines; where no file can be made beside it (a folder that is not
  // writable) the file is written over in place. The error says why when neither worked.
  platform::Result<void> Rewrite(const std::vector<std::u16string>& lines);
  // Drops the oldest third and appends the line; a cut that cannot be written keeps every line.
  void CutAndAppend(const std::u16string& line);
  std::string SystemPath() const;

  platform::File file_;
  // A failed cut is reported once, until a cut works again.
  bool cutFailureReported_ = false;
};

// "mm.dd. hh:nn" of the current local time, with the locale's time separator.
std::u16string LogTimeStamp();

// A message as the log and the log view store it, so that one message stays one valid line:
// line breaks (CR, LF, VT, FF, NEL, U+2028, U+2029) become U+2424, any other control character
// becomes "?", and a lone surrogate (a byte of a file name that was no valid UTF-8) becomes
// U+FFFD.
std::u16string LogSafeText(std::u16string_view text);
