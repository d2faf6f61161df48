// The help panel on real files: which lines a paragraph name shows, where the file is looked for,
// and that a failure leaves the panel as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFontInfo>
#include <QPalette>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "Fixtures.h"
#include "TempDir.h"
#include "help/TKHelp.h"

namespace {

// Set into a panel before the help file and paragraph are assigned. If the panel still shows it
// afterwards, the assignment left the text alone. Cases whose expected text is empty compare
// against it.
constexpr char kUntouched[] = "panel text before the assignment";

// Builds a run of n copies of c for the cases about 254-character lines, where spelling out the
// text would be unreadable.
std::string Line(char c, std::size_t n) {
  return std::string(n, c);
}

// Reads the /proc/self/exe link, so the folder is the running test binary's, which is where
// relative help file names are looked up.
std::filesystem::path ExecutableFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// One help file's bytes, the name asked for, and the text the panel must then show; `what` labels
// the case in failure output.
struct ParagraphCase {
  const char* what;
  std::string file;
  std::string name;
  std::optional<QString> shown;  // nothing: the panel keeps its text
};

// Lets gtest print only the case's label, so a failure names the case instead of dumping the file
// bytes.
void PrintTo(const ParagraphCase& c, std::ostream* out) {
  *out << c.what;
}

class TKHelpParagraphs : public testing::TestWithParam<ParagraphCase> {};

// The panel gets a known text first. A lookup that fails must leave that text, while Paragraph()
// must still report the requested name, found or not.
TEST_P(TKHelpParagraphs, ShowsTheNamedParagraph) {
  const ParagraphCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir / "help.htx", c.file);
  TKHelp panel;
  panel.setPlainText(kUntouched);
  panel.SetHelpFile((dir / "help.htx").string());
  panel.SetParagraph(c.name);
  EXPECT_EQ(panel.toPlainText(), c.shown.value_or(kUntouched)) << c.what;
  EXPECT_EQ(panel.Paragraph(), c.name) << c.what;
}

// Three paragraphs; #2 holds an indented line, an empty line and a last line. Each shown line
// gains one leading blank: "  indented" becomes "   indented", the empty line becomes " ", and the
// lines are joined by "\n" with none after the last.
const std::string kThree = "#1\none\n#2\n  indented\n\nlast of two\n#3\nthree\n";

// The first character of the file is taken as the heading marker, so in the "@" case "#C" is plain
// text. Lines longer than 254 characters show as a 254-character line plus the rest. The \xE9 byte
// is expected to show as U+00E9, one character per byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, TKHelpParagraphs,
    testing::Values(
        ParagraphCase{"between two headings, one blank before each line, empty line kept", kThree,
                      "#2", QString("   indented\n \n last of two")},
        ParagraphCase{"CR LF line ends read like LF",
                      "#1\r\none\r\n#2\r\n  indented\r\n\r\nlast of two\r\n#3\r\nthree\r\n", "#2",
                      QString("   indented\n \n last of two")},
        ParagraphCase{"first paragraph", kThree, "#1", QString(" one")},
        ParagraphCase{"last line without line break keeps its last character", "#1\none\n#2\nabc",
                      "#2", QString(" abc")},
        ParagraphCase{"heading with a trailing blank does not match", "#1\none\n#2 \ntwo\n", "#2",
                      std::nullopt},
        ParagraphCase{"#1 is not #10", "#0\nzero\n#10\nten\n#1\none\n", "#1", QString(" one")},
        ParagraphCase{"#10 is not #1", "#0\nzero\n#1\none\n#10\nten\n", "#10", QString(" ten")},
        ParagraphCase{"names compare case-sensitively", "#a\nsmall\n#A\nlarge\n", "#A",
                      QString(" large")},
        ParagraphCase{"a name that occurs twice is found at its first heading",
                      "#1\nfirst\n#1\nsecond\n", "#1", QString(" first")},
        ParagraphCase{"heading followed by a heading empties the panel", "#1\n#2\ntwo\n", "#1",
                      QString("")},
        ParagraphCase{"the marker is the first character of the file", "@A\nx\n@B\ny\n#C\nz\n",
                      "@B", QString(" y\n #C\n z")},
        ParagraphCase{"unknown name", kThree, "#4", std::nullopt},
        ParagraphCase{"empty name", kThree, "", std::nullopt},
        ParagraphCase{"300 characters show as 254 and 46", "#1\n" + Line('a', 300) + "\n#2\n", "#1",
                      QString::fromStdString(" " + Line('a', 254) + "\n " + Line('a', 46))},
        ParagraphCase{"exactly 254 characters give one line, no empty one",
                      "#1\n" + Line('b', 254) + "\nnext\n", "#1",
                      QString::fromStdString(" " + Line('b', 254) + "\n next")},
        ParagraphCase{"a continuation starting with the marker is a heading",
                      "#1\n" + Line('c', 254) + "#2\nafter\n", "#1",
                      QString::fromStdString(" " + Line('c', 254))},
        ParagraphCase{"the continuation heading names its own paragraph",
                      "#1\n" + Line('c', 254) + "#2\nafter\n", "#2", QString(" after")},
        ParagraphCase{"8-bit text shows as its characters", "#1\ncaf\xE9\n", "#1",
                      QString::fromUtf16(u" caf\u00E9")},
        ParagraphCase{"empty file", "", "#1", std::nullopt},
        ParagraphCase{"empty first line gives no marker", "\n#1\none\n", "#1", std::nullopt}));

// The same file name is written both beside the executable and in a temporary folder made current,
// with different texts, so the shown text tells which copy was read. The pid in the name keeps
// parallel runs from sharing a file.
TEST(TKHelp, RelativeNamesAreLookedUpBesideTheExecutable) {
  const std::string name = "TKHelpTest-" + std::to_string(getpid()) + ".htx";
  const std::filesystem::path besideExecutable = ExecutableFolder() / name;
  WriteFileBytes(besideExecutable, "#1\nbeside the executable\n");
  TempDir dir;
  WriteFileBytes(dir / name, "#1\nin the current folder\n");
  // Kept so the current folder can be restored before the temporary folder is deleted at the end
  // of the test.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());

  TKHelp panel;
  panel.SetHelpFile(name);
  panel.SetParagraph("#1");
  EXPECT_EQ(panel.toPlainText(), " beside the executable");

  // A relative path with a folder part is taken from the executable's folder too.
  TKHelp nested;
  nested.setPlainText(kUntouched);
  nested.SetHelpFile("./" + name);
  nested.SetParagraph("#1");
  EXPECT_EQ(nested.toPlainText(), " beside the executable");

  // Restored first, so the later part runs from the original folder with only the temporary
  // folder's copy left.
  std::filesystem::current_path(previous);
  std::filesystem::remove(besideExecutable);

  // Gone from beside the executable: the current folder's file is not used instead.
  TKHelp gone;
  gone.setPlainText(kUntouched);
  gone.SetHelpFile(name);
  gone.SetParagraph("#1");
  EXPECT_EQ(gone.toPlainText(), kUntouched);
}

// The paragraph on show is not read again, even after the file changes. Any other name, and a
// return to the shown one after another was read, reads the file anew.
TEST(TKHelp, TheShownParagraphIsNotReadAgainButAnyOtherIs) {
  TempDir dir;
  const auto path = dir / "help.htx";
  WriteFileBytes(path, "#1\nold one\n#2\nold two\n");
  TKHelp panel;
  panel.SetHelpFile(path.string());
  panel.SetParagraph("#2");
  ASSERT_EQ(panel.toPlainText(), " old two");

  // Rewritten after the first read, so an unchanged text proves that the second request did not
  // touch the file.
  WriteFileBytes(path, "#1\nnew one\n#2\nnew two\n");
  panel.SetParagraph("#2");
  EXPECT_EQ(panel.toPlainText(), " old two") << "the shown paragraph is kept, the file untouched";

  // An unknown name changes the requested paragraph only; the shown one is still "#2".
  panel.SetParagraph("#9");
  EXPECT_EQ(panel.Paragraph(), "#9");
  EXPECT_EQ(panel.toPlainText(), " old two");
  panel.SetParagraph("#2");
  EXPECT_EQ(panel.toPlainText(), " old two");

  // Another paragraph reads the file anew, and so does coming back.
  panel.SetParagraph("#1");
  EXPECT_EQ(panel.toPlainText(), " new one");
  panel.SetParagraph("#2");
  EXPECT_EQ(panel.toPlainText(), " new two");
}

// A file that vanished, and a path in a folder that does not exist, both keep the last shown text,
// while the requested name is still recorded.
TEST(TKHelp, MissingFileLeavesThePanelAsItWas) {
  TempDir dir;
  WriteFileBytes(dir / "help.htx", "#1\none\n#2\ntwo\n");
  TKHelp panel;
  panel.SetHelpFile((dir / "help.htx").string());
  panel.SetParagraph("#1");
  ASSERT_EQ(panel.toPlainText(), " one");

  std::filesystem::remove(dir / "help.htx");
  panel.SetParagraph("#2");
  EXPECT_EQ(panel.toPlainText(), " one");
  EXPECT_EQ(panel.Paragraph(), "#2");

  panel.SetHelpFile((dir / "no-such-folder" / "help.htx").string());
  panel.SetParagraph("#1");
  EXPECT_EQ(panel.toPlainText(), " one");
}

// A panel built directly has no file or paragraph. It has its own colours, no frame and no
// vertical scroll bar, wraps at the widget's width and is left editable.
TEST(TKHelp, NewPanelHasItsOwnLookAndNoFile) {
  TKHelp panel;
  EXPECT_EQ(panel.HelpFile(), "");
  EXPECT_EQ(panel.Paragraph(), "");
  EXPECT_EQ(panel.palette().color(QPalette::Base), QColor(0xB0, 0xB7, 0xC1));
  EXPECT_EQ(panel.palette().color(QPalette::Text), QColor(0x00, 0x00, 0x80));
  EXPECT_EQ(panel.frameShape(), QFrame::NoFrame);
  EXPECT_EQ(panel.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(panel.lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(panel.isReadOnly());
}

// The shipped help file, beside the test executable as beside the program: every paragraph the
// window asks for is there, and each shows a text of its own.
TEST(TKHelp, ShippedHelpFileHoldsEveryParagraphTheWindowUses) {
  // Applies the window's setup: object name, file name, other colours and an 11-pixel fixed-pitch
  // font. It then shows "#4" from the shipped file, which must replace the start text passed in.
  TKHelp panel;
  SetUpWindowHelpPanel(panel, "HelpPrinters", "#4",
                       "For help just move mouse over relevant fields....");
  EXPECT_EQ(panel.objectName(), "HelpPrinters");
  EXPECT_EQ(panel.HelpFile(), "Spoolwatch.htx");
  EXPECT_EQ(panel.palette().color(QPalette::Base), QColor(0xBF, 0xB5, 0x9D));
  EXPECT_EQ(panel.palette().color(QPalette::Text), QColor(0x80, 0x00, 0x00));
  EXPECT_EQ(panel.font().pixelSize(), 11);
  EXPECT_TRUE(QFontInfo(panel.font()).fixedPitch());
  EXPECT_NE(panel.toPlainText(), "For help just move mouse over relevant fields....");

  // Insertion fails when a text equals an earlier one, catching two names that lead to the same
  // paragraph.
  std::set<QString> texts;
  for (const char* name : {"#1", "#4", "#5", "#7", "#8", "#9", "#10", "#11", "#12", "#13", "#14",
                           "#15", "#16", "#17"}) {
    panel.setPlainText(kUntouched);
    panel.SetParagraph("#none");  // so that the next name is read even when it is shown
    panel.SetParagraph(name);
    const QString text = panel.toPlainText();
    EXPECT_NE(text, kUntouched) << name;
    // More than 40 characters after trimming, so a paragraph made only of blank lines or a stub
    // does not pass.
    EXPECT_GT(text.trimmed().size(), 40) << name;
    EXPECT_TRUE(texts.insert(text).second) << name << " repeats another paragraph";
  }
}

// With a paragraph the file lacks, the window's start text stays on show, yet "#99" is recorded as
// the paragraph.
TEST(TKHelp, WindowPanelKeepsItsFirstTextWhenTheParagraphIsMissing) {
  TKHelp panel;
  SetUpWindowHelpPanel(panel, "HelpPrinters", "#99",
                       "For help just move mouse over relevant fields....");
  EXPECT_EQ(panel.toPlainText(), "For help just move mouse over relevant fields....");
  EXPECT_EQ(panel.Paragraph(), "#99");
}

}  // namespace
