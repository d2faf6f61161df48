/*
 * Shows one paragraph of the help file in a memo. GetParagraph resolves the file's path, reads the
 * named paragraph with ReadHelpParagraph and shows its code-page lines as UTF-16 text.
 * SetUpWindowHelpPanel gives a panel the look of the setup window's panels and its first text.
 */
#include "help/TKHelp.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStringList>

#include "help/TKHelpFile.h"
#include "platform/Text.h"

namespace {

void SetPanelColours(QPlainTextEdit& panel, const QColor& background, const QColor& text) {
  QPalette palette = panel.palette();
  // All three colour groups are set, so the colours stay the same when the window is inactive or
  // the panel is disabled.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, background);
    palette.setColor(group, QPalette::Text, text);
  }
  panel.setPalette(palette);
}

QString FromCodePage(const std::string& text) {
  return QString::fromStdU16String(platform::CodePageToUtf16(text));
}

}  // namespace

TKHelp::TKHelp(QWidget* parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // These are the default colours; SetUpWindowHelpPanel replaces them.
  SetPanelColours(*this, QColor(0xB0, 0xB7, 0xC1), QColor(0x00, 0x00, 0x80));
}

void TKHelp::GetParagraph(const std::string& name) {
  // The name is kept even when it cannot be shown, so Paragraph() returns the last name asked for.
  paragraph_ = name;
  if (name == shownParagraph_) return;
  // helpFile_ is code-page text and becomes UTF-8 for the path lookup.
  std::string path = ResolveHelpFilePath(platform::CodePageToUtf8(helpFile_));
  if (path.empty()) return;
  auto lines = ReadHelpParagraph(path, name);
  if (!lines) return;
  // Set only after a good read, so a name that failed is read again the next time it is asked for.
  shownParagraph_ = name;
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(lines->size()));
  // One blank before each line keeps the text off the panel's left edge.
  for (const std::string& line : *lines) shown << QLatin1Char(' ') + FromCodePage(line);
  setPlainText(shown.join(QLatin1Char('\n')));
}

void SetUpWindowHelpPanel(TKHelp& panel, const QString& objectName,
                          const std::string& initialParagraph, const QString& initialText) {
  panel.setObjectName(objectName);
  SetPanelColours(panel, QColor(0xBF, 0xB5, 0x9D), QColor(0x80, 0x00, 0x00));
  QFont font;
  // "Courier New" where it is installed, else its metric twin.
  font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(11);
  panel.setFont(font);
  panel.setReadOnly(true);
  panel.setFocusPolicy(Qt::NoFocus);
  panel.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // SetHelpFile comes before SetParagraph because GetParagraph needs the file name; the initial
  // text stays when the paragraph cannot be read.
  panel.setPlainText(initialText);
  panel.SetHelpFile("Spoolwatch.htx");
  panel.SetParagraph(initialParagraph);
}
