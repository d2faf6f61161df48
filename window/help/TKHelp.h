#pragma once
// The context help panel: a memo that shows one paragraph of a plain-text help file. Assigning a
// paragraph name reads the file anew and shows that paragraph; a name that cannot be shown (no
// file, no such heading) leaves the panel as it is.
#include <QPlainTextEdit>
#include <string>

class TKHelp : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TKHelp(QWidget* parent = nullptr);

  // Name or path of the help file, 8-bit text; an absolute path is used as it is, any other name
  // is looked up in the folder of the running executable.
  const std::string& HelpFile() const { return helpFile_; }
  void SetHelpFile(std::string helpFile) { helpFile_ = std::move(helpFile); }

  // The paragraph last asked for; assigning one shows it.
  const std::string& Paragraph() const { return paragraph_; }
  void SetParagraph(std::string name) { GetParagraph(name); }

  // Shows the paragraph of that name unless it is already shown.
  void GetParagraph(const std::string& name);

 private:
  std::string helpFile_;
  std::string paragraph_;
  std::string shownParagraph_;
};

// Makes a panel look and start as the setup window's help panels do: #BFB59D background, #800000
// text in an 11-pixel fixed-pitch font (help texts may be laid out in columns), no border, the help
// file "Spoolwatch.htx"; read-only and out of the keyboard's way (Tab passes it by, a click does
// not take the focus), with a scroll bar when a paragraph is longer than the panel; it first holds
// initialText and then shows initialParagraph when the help file has it.
void SetUpWindowHelpPanel(TKHelp& panel, const QString& objectName,
                          const std::string& initialParagraph,
                          const QString& initialText = QString());
