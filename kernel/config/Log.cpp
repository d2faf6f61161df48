/*
 * Writes a log as UTF-16LE text with a byte order mark and keeps every line of the file in Lines
 * as well. WriteLine cleans the text, puts a time stamp before it and appends it. Once Lines
 * reaches MaxLines, CutAndAppend rewrites the whole file without its oldest third and with the
 * header restored. Mirror, when set, receives each line, even when the file cannot be opened. The
 * constructor loads an existing log or creates one holding the header and a blank line.
 */
#include "kernel/Log.h"

#include <cstdio>

#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

void AppendUtf16Le(std::string& out, std::u16string_view text) {
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
}

void AppendLineEnd(std::string& out) {
  out.append("\r\0\n\0", 4);
}

// Splits UTF-16LE file content into lines at CR LF, CR or LF; a leading byte order mark is not
// part of the first line.
std::vector<std::u16string> SplitUtf16Lines(const std::string& bytes) {
  std::vector<std::u16string> lines;
  std::size_t i = 0;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
      static_cast<uint8_t>(bytes[1]) == 0xFE)
    i = 2;
  std::u16string line;
  bool pending = false;
  // A trailing odd byte is ignored.
  for (; i + 1 < bytes.size(); i += 2) {
    auto c = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                   (static_cast<uint8_t>(bytes[i + 1]) << 8));
    if (c == u'\r' || c == u'\n') {
      lines.push_back(line);
      line.clear();
      pending = false;
      // CR LF counts as one break; a CR or LF alone also ends a line.
      if (c == u'\r' && i + 3 < bytes.size() && bytes[i + 2] == '\n' && bytes[i + 3] == 0) i += 2;
      continue;
    }
    line += c;
    pending = true;
  }
  if (pending) lines.push_back(line);
  return lines;
}

}  // namespace

std::u16string LogTimeStamp() {
  platform::LocalDateTime t = platform::Now();
  char date[16];
  // Month, day and hour are formatted here. The platform's time separator, not a fixed character,
  // goes between hour and minute.
  std::snprintf(date, sizeof date, "%02d.%02d. %02d", t.month, t.day, t.hour);
  char minute[8];
  std::snprintf(minute, sizeof minute, "%02d", t.minute);
  return platform::Utf8ToUtf16(date) + platform::TimeSeparator() + platform::Utf8ToUtf16(minute);
}

std::u16string LogSafeText(std::u16string_view text) {
  constexpr char16_t kLineBreak = u'\u2424';
  constexpr char16_t kReplacement = u'\uFFFD';
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // A high surrogate followed by a low one is kept as a pair. A surrogate without its partner
    // becomes U+FFFD. Every kind of line break becomes U+2424, so one entry never splits into
    // several lines. Remaining C0 and C1 controls become '?'.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      out += c;
      out += text[++i];
    } else if (c >= 0xD800 && c < 0xE000) {
      out += kReplacement;
    } else if (c == u'\r' || c == u'\n' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
               c == 0x2029) {
      out += kLineBreak;
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      out += u'?';
    } else {
      out += c;
    }
  }
  return out;
}

C_KLog::C_KLog(std::string_view path)
    : LogFileName(path.substr(0, std::min(path.size(), kMaxPathChars))) {
  // A name of two characters or fewer opens no file.
  if (LogFileName.size() <= 2) return;
  // An existing log is loaded into Lines so that the line limit counts the lines written earlier.
  if (platform::FileExists(SystemPath())) {
    if (auto content = platform::ReadWholeFile(SystemPath())) Lines = SplitUtf16Lines(*content);
  } else {
    Lines = {kHeader, u" "};
    // A log that cannot be made shows at its first line, which WriteLine mirrors instead.
    (void)Rewrite(Lines);
  }
}

C_KLog::~C_KLog() {
  Close();
}

std::string C_KLog::SystemPath() const {
  return platform::CodePageToUtf8(LogFileName);
}

bool C_KLog::Open() {
  if (!file_.IsOpen()) {
    platform::Result<platform::File> opened =
        platform::File::Open(SystemPath(), platform::File::Mode::AppendCreate);
    if (opened) file_ = std::move(*opened);
  }
  return file_.IsOpen();
}

void C_KLog::Close() {
  file_.Close();
}

platform::Result<void> C_KLog::Rewrite(const std::vector<std::u16string>& lines) {
  std::string bytes("\xFF\xFE", 2);
  for (const auto& line : lines) {
    AppendUtf16Le(bytes, line);
    AppendLineEnd(bytes);
  }
  platform::Result<void> replaced =
      platform::WriteFileReplacing(SystemPath(), bytes.data(), bytes.size());
  // When replacing fails but a file exists, its content is overwritten in place. With no file
  // there, the failure is returned as it is.
  if (replaced || !platform::FileExists(SystemPath())) return replaced;
  return platform::OverwriteFile(SystemPath(), bytes.data(), bytes.size());
}

bool C_KLog::Append(const std::u16string& line) {
  std::string bytes;
  AppendUtf16Le(bytes, line);
  AppendLineEnd(bytes);
  // A line the disk takes only in part is taken back, so the next one starts a line of its own.
  if (!file_.AppendWhole(bytes.data(), bytes.size())) return false;
  Lines.push_back(line);
  return true;
}

void C_KLog::CutAndAppend(const std::u16string& line) {
  std::vector<std::u16string> kept = Lines;
  kept.push_back(line);
  std::size_t cut = std::min(kept.size(), static_cast<std::size_t>(MaxLines / 3));
  kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(cut));
  if (kept.size() > 0) kept[0] = kHeader;
  if (kept.size() > 1) kept[1] = u" ";
  // The append handle is closed for the rewrite and opened again afterwards, whether or not the
  // rewrite worked.
  Close();
  const platform::Result<void> written = Rewrite(kept);
  Open();
  if (written) {
    Lines = std::move(kept);
    cutFailureReported_ = false;
    return;
  }
  // The file keeps its length rather than lose the line; the failure is told once.
  Append(line);
  // The flag is set only when the error line itself was appended; a later successful cut clears
  // it.
  if (!cutFailureReported_ &&
      Append(LogTimeStamp() + u"   ERROR The log file " + platform::CodePageToUtf16(LogFileName) +
             u" couldn't be shortened to its line limit: " +
             platform::Utf8ToUtf16(written.error().text)))
    cutFailureReported_ = true;
}

void C_KLog::WriteLine(std::u16string_view text) {
  std::u16string safe = LogSafeText(text);
  // Text shorter than two characters is logged as a single blank, without a time stamp.
  std::u16string line = safe.size() >= 2 ? LogTimeStamp() + u"   " + safe : u" ";
  bool openedHere = false;
  if (!file_.IsOpen()) {
    Open();
    openedHere = true;
  }
  // When no file can be opened, the line reaches only Mirror, if it is set.
  if (!file_.IsOpen()) {
    if (Mirror) Mirror(safe, line);
    return;
  }
  // MaxLines outside 100 to 10000 is reset to 1000 before use.
  if (MaxLines < 100 || MaxLines > 10000) MaxLines = 1000;

  // Example: with MaxLines 1000, a log of 998 lines still takes an append, while at 999 lines the
  // next line triggers the cut.
  if (Lines.size() + 1 < static_cast<std::size_t>(MaxLines)) {
    Append(line);
  } else {
    CutAndAppend(line);
  }
  // A file opened here is closed again, so only an Open by the caller keeps it open between lines.
  if (openedHere) Close();
  if (Mirror) Mirror(safe, line);
}

void C_KLog::WriteLine(std::string_view text) {
  WriteLine(platform::CodePageToUtf16(text));
}
