// The log view "Quittungen": kernel messages appended or replacing the last line, and reloads
// from the log file while another process (the service) writes it.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "frame/TForm1.h"
#include "kernel/Kernel.h"
#include "kernel/Log.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

// The view's top is trimmed only beyond this many lines.
constexpr int kMaxViewLines = 1000;

// The text of a UTF-16LE log file, without its byte order mark, lines separated by "\n".
QString LogFileText(const std::string& bytes) {
  std::size_t at = 0;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE)
    at = 2;
  std::u16string text;
  text.reserve((bytes.size() - at) / 2);
  for (; at + 1 < bytes.size(); at += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                  (static_cast<unsigned char>(bytes[at + 1]) << 8));
  }
  QString lines = QString::fromStdU16String(text);
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(u'\r', u'\n');
  // The last line's line end opens no further line.
  if (lines.endsWith(u'\n')) lines.chop(1);
  return lines;
}

}  // namespace

int TForm1::LogViewLineCount() const {
  const QTextDocument* document = Quittungen->document();
  return document->isEmpty() ? 0 : document->blockCount();
}

void TForm1::AppendLogView(const std::u16string& displayLine, bool replaceLast) {
  QTextDocument* document = Quittungen->document();
  if (!replaceLast && LogViewLineCount() > kMaxViewLines) {
    QTextCursor first(document->firstBlock());
    first.select(QTextCursor::BlockUnderCursor);
    first.removeSelectedText();
    first.deleteChar();  // the line break that ended the first line
  }
  if (replaceLast && LogViewLineCount() > 0) {
    QTextCursor last(document->lastBlock());
    // Takes the line break before the last line with it (none when it is the only line).
    last.select(QTextCursor::BlockUnderCursor);
    last.removeSelectedText();
  }
  Quittungen->appendPlainText(QString::fromStdU16String(displayLine));
  ScrollLogViewToEnd();
}

void TForm1::ScrollLogViewToEnd() {
  QTextCursor last(Quittungen->document()->lastBlock());
  Quittungen->setTextCursor(last);
  Quittungen->ensureCursorVisible();
}

bool TForm1::LoadLogView() {
  if (!kernel_.Log()) return false;
  platform::Result<std::string> bytes =
      platform::ReadWholeFile(platform::CodePageToUtf8(kernel_.Log()->LogFileName));
  if (!bytes) return false;
  Quittungen->setPlainText(LogFileText(*bytes));
  return true;
}

void TForm1::TimerLogCheckTimer() {
  if (!kernel_.Log()) return;
  const std::string path = platform::CodePageToUtf8(kernel_.Log()->LogFileName);
  if (!platform::FileExists(path)) return;
  const std::string age = platform::FileStateText(path);
  if (age == LogFileAge) return;
  // A file that cannot be read now is tried again at the next tick.
  if (!LoadLogView()) return;
  ScrollLogViewToEnd();
  LogFileAge = age;
}
