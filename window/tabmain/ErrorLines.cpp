#include "tabmain/ErrorLines.h"

#include <QColor>
#include <QFont>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextDocument>
#include <memory>

namespace {

class ErrorLineHighlighter : public QSyntaxHighlighter {
 public:
  explicit ErrorLineHighlighter(QTextDocument& document) : QSyntaxHighlighter(&document) {
    error_.setForeground(QColor(0xB0, 0x00, 0x00));
    error_.setFontWeight(QFont::Bold);
  }

 protected:
  void highlightBlock(const QString& text) override {
    // The line's own text starts with "ERROR", after the time stamp that the view (two blanks)
    // and the log file (three) put before it; a line that only mentions the word elsewhere is no
    // error line.
    static const QRegularExpression kError(
        QStringLiteral("^(\\d\\d\\.\\d\\d\\. \\d\\d\\D\\d\\d {2,3})?ERROR\\b"));
    if (kError.match(text).hasMatch()) setFormat(0, static_cast<int>(text.size()), error_);
  }

 private:
  QTextCharFormat error_;
};

}  // namespace

void HighlightErrorLines(QTextDocument& document) {
  // The document, its parent, owns the highlighter.
  std::make_unique<ErrorLineHighlighter>(document).release();
}
