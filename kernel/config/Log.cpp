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
  for (; i + 1 < bytes.size(); i += 2) {
    auto c = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                   (static_cast<uint8_t>(bytes[i + 1]) << 8));
    if (c == u'\r' || c == u'\n') {
      lines.push_back(line);
      line.clear();
      pending = false;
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
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d. %02d%c%02d", t.month, t.day, t.hour,
                platform::TimeSeparator(), t.minute);
  return platform::Utf8ToUtf16(buf);
}

C_KLog::C_KLog(std::string_view path)
    : LogFileName(path.substr(0, std::min(path.size(), kMaxPathChars))) {
  if (LogFileName.size() <= 2) return;
  if (platform::FileExists(SystemPath())) {
    if (auto content = platform::ReadWholeFile(SystemPath())) Lines = SplitUtf16Lines(*content);
  } else {
    Lines = {kHeader, u" "};
    Rewrite();
  }
}

C_KLog::~C_KLog() {
  Close();
}

std::string C_KLog::SystemPath() const {
  return platform::CodePageToUtf8(LogFileName);
}

bool C_KLog::Open() {
  if (!file_.IsOpen())
    file_ = platform::File::Open(SystemPath(), platform::File::Mode::AppendCreate);
  return file_.IsOpen();
}

void C_KLog::Close() {
  file_.Close();
}

void C_KLog::Rewrite() {
  std::string bytes("\xFF\xFE", 2);
  for (const auto& line : Lines) {
    AppendUtf16Le(bytes, line);
    AppendLineEnd(bytes);
  }
  // Write errors are ignored: the log is itself the reporting channel.
  platform::WriteFileReplacing(SystemPath(), bytes.data(), bytes.size());
}

void C_KLog::WriteLine(std::u16string_view text) {
  bool openedHere = false;
  if (!file_.IsOpen()) {
    Open();
    openedHere = true;
  }
  if (!file_.IsOpen()) return;

  std::u16string line = text.size() >= 2 ? LogTimeStamp() + u"   " + std::u16string(text) : u" ";
  Lines.push_back(line);
  if (MaxLines < 100 || MaxLines > 10000) MaxLines = 1000;

  if (Lines.size() < static_cast<std::size_t>(MaxLines)) {
    std::string bytes;
    AppendUtf16Le(bytes, line);
    AppendLineEnd(bytes);
    file_.Write(bytes.data(), bytes.size());
  } else {
    Close();
    std::size_t cut = std::min(Lines.size(), static_cast<std::size_t>(MaxLines / 3));
    Lines.erase(Lines.begin(), Lines.begin() + static_cast<std::ptrdiff_t>(cut));
    if (Lines.size() > 0) Lines[0] = kHeader;
    if (Lines.size() > 1) Lines[1] = u" ";
    Rewrite();
    Open();
  }
  if (openedHere) Close();
}

void C_KLog::WriteLine(std::string_view text) {
  WriteLine(platform::CodePageToUtf16(text));
}
