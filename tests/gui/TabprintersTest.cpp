// The print channel tab on a real kernel and real channel files: what the grid lists, what opening,
// editing, saving, appending, creating and deleting do to the table and the file, the change
// watch, sorting and the keys of the grid.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "Fixtures.h"
#include "InputSupport.h"
#include "KernelState.h"
#include "MainWindowFixture.h"
#include "TabprintersSupport.h"
#include "frame/WindowHints.h"
#include "help/TKHelp.h"

namespace {

// Compares the whole fixed-size record, so fields without a control, such as the reserved ones,
// must match as well.
bool SameBytes(const PrintChannel& a, const PrintChannel& b) {
  return std::memcmp(a.Bytes(), b.Bytes(), PrintChannel::kSize) == 0;
}

QString Folder16(const PrintChannel& c) {
  return QString::fromStdU16String(c.InputFolder.Get());
}

bool Enabled(QWidget* w) {
  return w->isEnabled();
}
// isHidden reflects the widget's own shown or hidden state, whatever its ancestors do.
bool Shown(QWidget* w) {
  return !w->isHidden();
}

// Each test gets a new fixture, with fresh temporary folders, environment and kernel.
class ChannelTab : public testing::Test, public ChannelTabFixture {
 protected:
  // Three channels on real folders: a, b (with special driver settings), c (inactive).
  void SeedThree() {
    PrintChannel a = TestChannel(Folder("a"), "Office");
    PrintChannel b = TestChannel(Folder("b"), "Lab", 2);
    // A non-zero size gives b special driver settings; the filled bytes make SameBytes fail on any
    // copy that drops them.
    b.DriverSettingsSize.Set(100);
    b.DriverSettings.fill(0x5A);
    PrintChannel c = TestChannel(Folder("c"), "Hall");
    c.Active = 2;
    Seed({a, b, c});
  }
};

// On the first entry the rows follow the table, and each Id is the table index plus one.
TEST_F(ChannelTab, EnteringListsEveryChannelOfTheTable) {
  SeedThree();
  Enter();
  QTableWidget& grid = *tab->PCMatrix2;
  ASSERT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(GridColumn(Tabprinters::kId), (std::vector<QString>{"1", "2", "3"}));
  EXPECT_EQ(GridColumn(Tabprinters::kFolder),
            (std::vector<QString>{QString::fromStdString(Folder("a")),
                                  QString::fromStdString(Folder("b")),
                                  QString::fromStdString(Folder("c"))}));
  EXPECT_EQ(GridColumn(Tabprinters::kPrinter), (std::vector<QString>{"Office", "Lab", "Hall"}));
  EXPECT_EQ(GridColumn(Tabprinters::kDriver),
            (std::vector<QString>{"Default", "Special settings", "Default"}));
  EXPECT_EQ(grid.item(1, Tabprinters::kDriver)->foreground().color(), QColor(0x00, 0x00, 0xFF));
  EXPECT_EQ(grid.item(1, Tabprinters::kDriver)->background().color(), QColor(0xA4, 0xB9, 0xC8));
  EXPECT_EQ(grid.item(0, Tabprinters::kDriver)->background().color(), QColor(0xC5, 0xC5, 0xC5));
  // Only a 1 is active; the channel holding 2 is shown inactive.
  EXPECT_EQ(grid.item(0, Tabprinters::kActive)->checkState(), Qt::Checked);
  EXPECT_EQ(grid.item(2, Tabprinters::kActive)->checkState(), Qt::Unchecked);
  EXPECT_EQ(grid.item(0, Tabprinters::kActive)->background().color(), QColor(0x81, 0xBA, 0x88));
  EXPECT_EQ(grid.item(2, Tabprinters::kActive)->background().color(), QColor(0xE3, 0x9B, 0x9B));
  EXPECT_EQ(grid.item(0, Tabprinters::kAction)->text(), "Delete");
  EXPECT_EQ(grid.item(0, Tabprinters::kAction)->toolTip(), "Delete channel");
  // No channel open yet: the hint panel instead of the edit area, nothing to save or test.
  EXPECT_TRUE(Shown(tab->Panel2));
  EXPECT_FALSE(Shown(tab->ChannelArea));
  EXPECT_FALSE(tab->ChannelAreaOpen);
  EXPECT_EQ(tab->SelectedChannel, -1);
  for (QPushButton* b : {tab->BNoverwriteChannel, tab->BNappendChannel, tab->BNtestBMP})
    EXPECT_FALSE(Enabled(b)) << b->objectName().toStdString();
  EXPECT_EQ(tab->HelpPrinters->objectName(), "HelpPrinters");
}

// The help paragraph a control leads to: its own hint or that of its nearest hinted ancestor.
QString NearestHint(const QWidget* widget) {
  // Stops at the first widget with a non-empty hint, so a control's own hint wins over any
  // ancestor's.
  for (; widget != nullptr; widget = widget->parentWidget())
    if (!HintOf(widget).isEmpty()) return LongHint(HintOf(widget));
  return QString();
}

TEST_F(ChannelTab, ControlsLeadToTheirHelpParagraphs) {
  Seed({});
  const std::pair<QWidget*, const char*> hints[] = {
      {tab->SHchkWinApi, "#11"},
      {tab->LBconnect, "#11"},
      {tab->BNoverwriteChannel, "#11"},
      {tab->BNappendChannel, "#11"},
      {tab->BNsetToNewDefault, "#12"},
      {tab->BNrestore, "#12"},
      {tab->BNdriverSetup, "#13"},
      {tab->BNtestBMP, "#15"},
      {tab->BNtestPDF, "#15"},
      {tab->BNtestPRN, "#15"},
      {tab->BNcreateNewChannel, "Create new print channel"},
      {tab->EDsourceFolder, ""},
  };
  for (const auto& [control, hint] : hints)
    EXPECT_EQ(NearestHint(control), hint) << control->objectName().toStdString();
  EXPECT_EQ(tab->BNcreateNewChannel->toolTip(), "Create new print channel");
}

TEST_F(ChannelTab, GridGrowsForLongListsUntilAChannelIsOpened) {
  struct Case {
    int channels;
    bool open;
    int height;
  };
  // The tab is 700 high. With eight channels and none open the grid takes all but 120 of that.
  // Seven channels, or an open channel, keep it at 140.
  for (const Case& c : {Case{7, false, 140}, Case{8, false, 700 - 120}, Case{8, true, 140}}) {
    std::vector<PrintChannel> channels;
    // All channels share one folder, which Folder creates only once.
    for (int i = 0; i < c.channels; ++i) channels.push_back(TestChannel(Folder("f")));
    Seed(channels);
    Enter();
    // Opening channel 4 must shrink the grown grid back.
    if (c.open) Click(3, Tabprinters::kFolder);
    EXPECT_EQ(tab->PCMatrix2->height(), c.height) << c.channels << " channels, open " << c.open;
    // QRect::bottom is top plus height minus one, so the save panel starts on the first pixel
    // below the grid.
    EXPECT_EQ(tab->PNsave->y(), tab->PCMatrix2->geometry().bottom() + 1);
  }
}

TEST_F(ChannelTab, OpeningAChannelLoadsItsFieldsAndHighlightsItsRow) {
  PrintChannel c = TestChannel(Folder("in"), "Lab", 3);
  c.ArchiveFolder.Set(u"/var/archive");
  c.ScanInterval.Set(30);
  c.ActiveFromHour.Set("7");
  c.ActiveToHour.Set("19");
  c.DeleteAfterPrint = 0;
  c.MoveAfterPrint = 1;
  c.PrinterDpiX.Set(600);
  c.PrinterDpiY.Set(300);
  c.PageWidthMm.Set(210);
  c.PageHeightMm.Set(297);
  // The channel under test is the second record, so a tab that loaded record 0 would fail every
  // field check.
  Seed({TestChannel(Folder("other")), c});
  Enter();
  Click(1, Tabprinters::kPrinter);

  EXPECT_EQ(tab->SelectedChannel, 1);
  EXPECT_TRUE(tab->ChannelAreaOpen);
  EXPECT_FALSE(Shown(tab->Panel2));
  EXPECT_TRUE(Shown(tab->ChannelArea));
  EXPECT_EQ(tab->EDsourceFolder->text().toStdString(), Folder("in"));
  EXPECT_EQ(tab->EDmoveDir->text(), "/var/archive");
  EXPECT_EQ(tab->CBprinters->currentText(), "Lab");
  EXPECT_EQ(tab->SEfreq->value(), 30);
  EXPECT_EQ(tab->SEcopies->value(), 3);
  EXPECT_EQ(tab->SEstartHH->value(), 7);
  EXPECT_EQ(tab->SEstopHH->value(), 19);
  EXPECT_TRUE(tab->RBmove->isChecked());
  EXPECT_FALSE(tab->RBdelete->isChecked());
  EXPECT_TRUE(tab->CBprintPathActive->isChecked());
  // The expected sizes are millimetres times dots per inch over 25.4, in whole dots: 210 mm at 600
  // dpi gives 4960.6, so 4960; 297 mm at 300 dpi gives 3507.9, so 3507.
  EXPECT_EQ(tab->Layout.WidthDots, 4960);
  EXPECT_EQ(tab->Layout.HeightDots, 3507);
  EXPECT_TRUE(SameBytes(tab->EditSnapshot, c));
  // Every column from Id through Printer carries the highlight on the open row only.
  for (int column = Tabprinters::kId; column <= Tabprinters::kPrinter; ++column) {
    EXPECT_EQ(tab->PCMatrix2->item(RowOf(1), column)->background().color(),
              QColor(0x3E, 0x9E, 0xFF));
    EXPECT_EQ(tab->PCMatrix2->item(RowOf(0), column)->background().color(),
              QColor(0xC5, 0xC5, 0xC5));
  }
  // Unchanged and saved: tests offered, saving not; the error panel stays closed.
  Tick();
  EXPECT_TRUE(Enabled(tab->BNtestBMP) && Enabled(tab->BNtestPDF) && Enabled(tab->BNtestPRN));
  EXPECT_FALSE(Enabled(tab->BNoverwriteChannel));
  EXPECT_FALSE(Shown(tab->PNElog));
}

TEST_F(ChannelTab, OpeningAChannelWhoseFolderIsGoneReportsIt) {
  // The path is built without Folder, so the folder is never created.
  Seed({TestChannel((app / "gone").string())});
  Enter();
  Click(0, Tabprinters::kId);
  EXPECT_TRUE(Shown(tab->PNElog));
  // The error panel takes the help panel's place.
  EXPECT_EQ(tab->PNElog->pos(), tab->HelpPrinters->pos());
  EXPECT_EQ(tab->Memo->toPlainText(), "201 File input folder is no longer available");
  tab->BNclose->click();
  EXPECT_FALSE(Shown(tab->PNElog));
}

TEST_F(ChannelTab, FolderNamesThatAreNoUtf8AreFoundAndMadeAgain) {
  // The byte 0xE9 alone is not valid UTF-8, so the name only survives if it stays raw bytes both
  // when it is checked and when it is made again.
  const std::string folder = (app / "in\xE9").string();
  std::filesystem::create_directories(folder);
  Seed({TestChannel(folder)});
  Enter();
  Click(0, Tabprinters::kFolder);
  EXPECT_FALSE(Shown(tab->PNElog)) << "the folder exists";
  // Removing the folder and changing copies make a save due, and that save must recreate the
  // folder under the same raw name.
  std::filesystem::remove(folder);
  tab->SEcopies->setValue(3);
  Tick();
  tab->BNoverwriteChannel->click();
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(ChannelTab, ChangeWatchOffersSavingOnlyForAChangedChannel) {
  struct Edit {
    const char* what;
    std::function<void(Tabprinters&)> change;
    std::function<void(Tabprinters&)> undo;
  };
  // Each undo sets the control back to the value TestChannel wrote, so the record matches what was
  // opened again and the offer to save must go.
  const Edit edits[] = {
      {"copies", [](Tabprinters& t) { t.SEcopies->setValue(5); },
       [](Tabprinters& t) { t.SEcopies->setValue(1); }},
      {"archive folder", [](Tabprinters& t) { t.EDmoveDir->setText("/srv/done"); },
       [](Tabprinters& t) { t.EDmoveDir->setText("/tmp"); }},
      {"printer", [](Tabprinters& t) { t.CBprinters->setCurrentText("Lab"); },
       [](Tabprinters& t) { t.CBprinters->setCurrentText("Office"); }},
      {"after-print action", [](Tabprinters& t) { t.RBmove->setChecked(true); },
       [](Tabprinters& t) { t.RBdelete->setChecked(true); }},
      {"active hours", [](Tabprinters& t) { t.SEstartHH->setValue(6); },
       [](Tabprinters& t) { t.SEstartHH->setValue(0); }},
      {"scan interval", [](Tabprinters& t) { t.SEfreq->setValue(11); },
       [](Tabprinters& t) { t.SEfreq->setValue(10); }},
  };
  Seed({TestChannel(Folder("a"))});
  Enter();
  Click(0, Tabprinters::kFolder);
  Tick();
  // One opened channel serves every edit; each change and undo pair leaves it unchanged for the
  // next.
  for (const Edit& e : edits) {
    e.change(*tab);
    Tick();
    EXPECT_TRUE(Enabled(tab->BNoverwriteChannel)) << e.what;
    EXPECT_TRUE(Enabled(tab->BNappendChannel)) << e.what;
    // While an edit is pending the test buttons are off; they come back once it is undone.
    EXPECT_FALSE(Enabled(tab->BNtestBMP) || Enabled(tab->BNtestPDF) || Enabled(tab->BNtestPRN))
        << e.what;
    // The reminder blinks: shown on every other tick.
    const bool first = Shown(tab->LBsavesignal);
    EXPECT_EQ(Shown(tab->SHsaveSignal1), first) << e.what;
    Tick();
    EXPECT_NE(Shown(tab->LBsavesignal), first) << e.what;
    e.undo(*tab);
    Tick();
    EXPECT_FALSE(Enabled(tab->BNoverwriteChannel)) << e.what;
    EXPECT_FALSE(Enabled(tab->BNappendChannel)) << e.what;
    EXPECT_FALSE(Shown(tab->LBsavesignal) || Shown(tab->SHsaveSignal1)) << e.what;
    EXPECT_TRUE(Enabled(tab->BNtestBMP)) << e.what;
  }
  // Neither the edits nor the ticks ask the window to save.
  EXPECT_EQ(saves, 0);
}

TEST_F(ChannelTab, SpinBoxTextThatIsNoNumberReadsAsTheLowerBound) {
  Seed({TestChannel(Folder("a"))});
  for (QSpinBox* box : {tab->SEfreq, tab->SEcopies, tab->SEstartHH, tab->SEstopHH}) {
    // Starting five above the minimum makes the fall back to the minimum visible. Clearing the
    // text and pressing Enter leaves no number to read.
    box->setValue(box->minimum() + 5);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(box->value(), box->minimum()) << box->objectName().toStdString();
  }
}

TEST_F(ChannelTab, TypedNumbersAboveTheRangeKeepEveryDigitUntilTheBoxIsLeft) {
  Seed({TestChannel(Folder("a"))});
  struct Case {
    QSpinBox* box;
    const char* typed;
    int left;
  };
  // Values above the range end at its top when the box is left: 25 hours becomes 23, 250 copies
  // 100, 123456 becomes 9999. The 7 is in range and stays.
  for (const Case& c : {Case{tab->SEstartHH, "25", 23}, Case{tab->SEstopHH, "7", 7},
                        Case{tab->SEcopies, "250", 100}, Case{tab->SEfreq, "123456", 9999}}) {
    c.box->setFocus();
    // Ctrl+A selects the old text so the typed digits replace it.
    QTest::keyClick(c.box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(c.box, QString::fromLatin1(c.typed));
    EXPECT_EQ(c.box->text(), QString::fromLatin1(c.typed)) << "no keystroke dropped";
    // Sending the focus-out event straight to the box means leaving it, whichever widget takes
    // focus next.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(c.box, &out);
    EXPECT_EQ(c.box->value(), c.left) << c.typed;
    EXPECT_EQ(c.box->text(), QString::number(c.left)) << c.typed;
  }
}

TEST_F(ChannelTab, TestButtonsStayOffWhileAServiceRuns) {
  Seed({TestChannel(Folder("a"))});
  // The hook reads this flag on each call, so changing it and ticking is enough to switch the
  // buttons.
  serviceRunning = true;
  Enter();
  Click(0, Tabprinters::kFolder);
  Tick();
  EXPECT_FALSE(Enabled(tab->BNtestBMP) || Enabled(tab->BNtestPDF) || Enabled(tab->BNtestPRN));
  serviceRunning = false;
  Tick();
  EXPECT_TRUE(Enabled(tab->BNtestBMP) && Enabled(tab->BNtestPDF) && Enabled(tab->BNtestPRN));
}

TEST_F(ChannelTab, SaveWritesTheOpenChannelAndKeepsFieldsWithoutControls) {
  SeedThree();
  // The fields without a control are put into the kernel's table after seeding, so only the record
  // in memory holds them and the save must carry them into the file.
  PrintChannel b = kernel.ChannelTable()[1];
  b.ScanCountdown.Set(5);
  b.Reserved2.fill(0x33);
  b.Reserved1 = 7;
  StateOf(kernel).ChannelTable[1] = b;
  Enter();
  Click(1, Tabprinters::kFolder);
  // The input folder disappears after opening, so the save has to make it again.
  std::filesystem::remove(Folder("b"));
  tab->SEcopies->setValue(7);
  tab->EDmoveDir->setText("/srv/done");
  Tick();
  ASSERT_TRUE(Enabled(tab->BNoverwriteChannel));
  tab->BNoverwriteChannel->click();

  // Only the two edited fields may differ from the record as it stood in the table.
  PrintChannel expected = b;
  expected.Copies.Set(7);
  expected.ArchiveFolder.Set(u"/srv/done");
  EXPECT_TRUE(SameBytes(kernel.ChannelTable()[1], expected));
  const auto file = FileChannels();
  ASSERT_EQ(file.size(), 3u);
  EXPECT_TRUE(SameBytes(file[1], expected));
  // A channel that is not open is written exactly as it is in the table.
  EXPECT_TRUE(SameBytes(file[0], kernel.ChannelTable()[0]));
  EXPECT_EQ(kernel.ChannelCount(), 3);
  // The missing input folder was made again; the saved channel is unchanged now.
  EXPECT_TRUE(std::filesystem::is_directory(Folder("b")));
  // The next tick finds nothing to save and offers the tests again.
  Tick();
  EXPECT_FALSE(Enabled(tab->BNoverwriteChannel));
  EXPECT_TRUE(Enabled(tab->BNtestBMP));
}

// A channel saved with an archive folder that its printed files could not go to would refuse
// every file: the save warns in the log.
TEST_F(ChannelTab, SaveWarnsAboutAnArchiveFolderPrintedFilesCannotGoTo) {
  SeedThree();
  Enter();
  Click(0, Tabprinters::kFolder);
  MessageRecorder recorder;
  recorder.Attach(kernel);
  struct Case {
    const char* what;
    bool move;
    std::string archive;
    std::string warning;  // empty: none
  };
  const std::string a = Folder("a");
  const std::string done = Folder("done");
  const std::string prefix =
      "ERROR Printed files of this channel can't be archived, so none will be printed: ";
  // The cases run in order on the first channel, each saving it with the edit from the case before
  // still in place. Folder b belongs to the second record, which the warning names print channel
  // 2.
  const std::vector<Case> cases = {
      {"missing folder", true, app.Path().string() + "/missing",
       prefix + "the archive folder " + app.Path().string() + "/missing does not exist"},
      {"the input folder itself", true, a,
       prefix + "the archive folder " + a + " is the input folder"},
      {"another channel's input folder", true, Folder("b"),
       prefix + "the archive folder " + Folder("b") + " is the input folder of print channel 2"},
      {"a usable folder", true, done, ""},
      {"a missing folder, but files are deleted", false, app.Path().string() + "/missing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per case, so a warning from an earlier save cannot satisfy a later case.
    recorder.entries.clear();
    (c.move ? tab->RBmove : tab->RBdelete)->setChecked(true);
    tab->EDmoveDir->setText(QString::fromStdString(c.archive));
    Tick();
    tab->BNoverwriteChannel->click();
    const std::vector<std::string> texts = recorder.Texts();
    const bool warned = std::find(texts.begin(), texts.end(), c.warning) != texts.end();
    // When no warning is expected, no line may carry the prefix at all, not just the exact text.
    if (c.warning.empty()) {
      for (const std::string& line : texts) EXPECT_EQ(line.find(prefix), std::string::npos) << line;
    } else {
      EXPECT_TRUE(warned) << testing::PrintToString(texts);
    }
  }
}

// Moved with nowhere to go, printed files would land in a place others may read: neither saving
// nor appending takes such a channel, the log says why, and the edit stays to be completed.
TEST_F(ChannelTab, MoveWithoutArchiveFolderIsNeitherSavedNorAppended) {
  SeedThree();
  Enter();
  Click(0, Tabprinters::kFolder);
  MessageRecorder recorder;
  recorder.Attach(kernel);
  const std::string refusal =
      "ERROR The print channel is not saved: printed files can only be moved into an archive "
      "folder; choose one, or delete printed files";
  // The file as seeded, to show that neither button wrote to it.
  const auto before = FileChannels();
  tab->RBmove->setChecked(true);
  tab->EDmoveDir->setText(QString());
  Tick();
  // An appended copy would be a fourth record, so a count still at 3 shows that append took
  // nothing.
  for (QPushButton* button : {tab->BNoverwriteChannel, tab->BNappendChannel}) {
    SCOPED_TRACE(button->objectName().toStdString());
    recorder.entries.clear();
    button->click();
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{refusal});
    const auto file = FileChannels();
    ASSERT_EQ(file.size(), before.size());
    EXPECT_TRUE(SameBytes(file[0], before[0]));
    EXPECT_EQ(kernel.ChannelCount(), 3);
    EXPECT_TRUE(tab->RBmove->isChecked());
  }
  // With a folder to move into, the same edit is saved.
  tab->EDmoveDir->setText(QString::fromStdString(Folder("done")));
  Tick();
  tab->BNoverwriteChannel->click();
  EXPECT_EQ(FileChannels()[0].MoveAfterPrint, 1);
}

TEST_F(ChannelTab, AppendAddsTheEditedChannelAfterTheLast) {
  SeedThree();
  Enter();
  Click(1, Tabprinters::kFolder);
  tab->SEcopies->setValue(4);
  Tick();
  tab->BNappendChannel->click();

  ASSERT_EQ(kernel.ChannelCount(), 4);
  PrintChannel expected = kernel.ChannelTable()[1];
  expected.Copies.Set(4);
  EXPECT_TRUE(SameBytes(kernel.ChannelTable()[3], expected)) << "driver settings come along";
  EXPECT_EQ(kernel.ChannelTable()[1].Copies.Get(), 2) << "the opened channel stays as it was";
  const auto file = FileChannels();
  ASSERT_EQ(file.size(), 4u);
  EXPECT_TRUE(SameBytes(file[3], expected));
  // The appended fourth channel becomes the open one and its row takes the highlight.
  EXPECT_EQ(tab->SelectedChannel, 3);
  EXPECT_EQ(tab->PCMatrix2->rowCount(), 4);
  EXPECT_EQ(tab->PCMatrix2->item(RowOf(3), 0)->background().color(), QColor(0x3E, 0x9E, 0xFF));
  EXPECT_GE(kernel.ChannelTable().Capacity(), 5u) << "room for the next append";
}

TEST_F(ChannelTab, CreateNewChannelStartsFromTheDefaultFolderNeverFromTheOpenChannels) {
  struct Case {
    const char* what;
    std::string defaultFolder;
    bool openChannel;
    std::string expected;  // the new channel's folder ("" none)
  };
  const std::string shown = "shown";
  // The open channel differs from TestChannel's values in every field that has a control, so a new
  // channel with those values shows that none of them was copied.
  const Case cases[] = {
      {"default print folder", "offered", true, "offered"},
      {"the default folder is the open channel's", shown, true, shown},
      {"no default folder: none, never the open channel's", "", true, ""},
      {"root as default folder: none", "/", true, ""},
      {"nothing shown yet, no default folder", "", false, ""},
  };
  for (const Case& c : cases) {
    PrintChannel open = TestChannel(Folder(shown), "Lab", 9);
    open.ScanInterval.Set(99);
    open.DeleteAfterPrint = 0;
    open.MoveAfterPrint = 1;
    open.ActiveFromHour.Set("5");
    open.DriverSettingsSize.Set(40);
    open.DriverSettings.fill(0x11);
    Seed({open});
    // An empty name and "/" pass through unchanged; any other name becomes a real folder below the
    // application directory.
    const auto folderOf = [&](const std::string& name) {
      return name.empty() || name == "/" ? name : Folder(name);
    };
    // The hook reads this field when asked, so setting it after Seed still reaches the tab.
    defaultPrintFolder = QString::fromStdString(folderOf(c.defaultFolder));
    Enter();
    if (c.openChannel) Click(0, Tabprinters::kFolder);
    QTest::mouseClick(tab->BNcreateNewChannel, Qt::LeftButton);

    ASSERT_EQ(kernel.ChannelCount(), 2) << c.what;
    const PrintChannel& made = kernel.ChannelTable()[1];
    EXPECT_EQ(Folder16(made).toStdString(), folderOf(c.expected)) << c.what;
    EXPECT_EQ(made.ScanInterval.Get(), 10) << c.what;
    EXPECT_EQ(made.Copies.Get(), 1) << c.what;
    EXPECT_EQ(made.ActiveFromHour.Get(), "0") << c.what;
    EXPECT_EQ(made.ActiveToHour.Get(), "0") << c.what;
    EXPECT_EQ(made.DeleteAfterPrint, 1) << c.what;
    EXPECT_EQ(made.MoveAfterPrint, 0) << c.what;
    // Fields without a control come from the channel shown before, or zero on a fresh tab.
    EXPECT_EQ(made.DriverSettingsSize.Get(), c.openChannel ? 40 : 0) << c.what;
    EXPECT_EQ(FileChannels().size(), 2u) << c.what;
    // The new channel is the second record and is opened at once.
    EXPECT_EQ(tab->SelectedChannel, 1) << c.what;
  }
}

TEST_F(ChannelTab, DeletingThroughTheActionCell) {
  struct Case {
    int32_t deleted;
    int32_t selected;
    std::vector<std::string> left;
  };
  // After a delete, the channel before the deleted one is open, or the new first one when index 0
  // goes: deleting index 1 selects 0, deleting index 2 selects 1.
  for (const Case& c : {Case{0, 0, {"b", "c"}}, Case{1, 0, {"a", "c"}}, Case{2, 1, {"a", "b"}}}) {
    SeedThree();
    Enter();
    // The answer is arranged before the click that raises the question; the wait covers both the
    // answer and the table shrinking to two channels.
    const auto answered = input::Answer(QMessageBox::Yes);
    Click(c.deleted, Tabprinters::kAction);
    ASSERT_TRUE(WaitFor([&] { return answered->done && kernel.ChannelCount() == 2; }));
    EXPECT_EQ(tab->SelectedChannel, c.selected) << "deleted " << c.deleted;
    ASSERT_EQ(kernel.ChannelCount(), 2);
    const auto file = FileChannels();
    ASSERT_EQ(file.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(Folder16(kernel.ChannelTable()[i]).toStdString(), Folder(c.left[i]));
      EXPECT_EQ(Folder16(file[i]).toStdString(), Folder(c.left[i]));
    }
    EXPECT_EQ(tab->PCMatrix2->rowCount(), 2);
    // The edit area shows the channel that is now selected.
    EXPECT_EQ(tab->EDsourceFolder->text().toStdString(),
              Folder(c.left[static_cast<std::size_t>(c.selected)]));
  }
}

TEST_F(ChannelTab, DeletingTheOnlyOpenChannelCreatesAFreshFirstOne) {
  Seed({TestChannel(Folder("only"), "Lab", 5)});
  Enter();
  Click(0, Tabprinters::kFolder);
  const auto answered = input::Answer(QMessageBox::Yes);
  Click(0, Tabprinters::kAction);
  ASSERT_TRUE(WaitFor([&] { return answered->done; }));
  ASSERT_EQ(kernel.ChannelCount(), 1);
  // home is the fixture's HOME, so the fresh channel's folder is SpoolwatchFiles under the
  // temporary home folder.
  EXPECT_EQ(Folder16(kernel.ChannelTable()[0]).toStdString(), (home / "SpoolwatchFiles").string());
  EXPECT_EQ(kernel.ChannelTable()[0].ScanInterval.Get(), 10);
  EXPECT_EQ(kernel.ChannelTable()[0].Active, 0) << "made by the window, not asked for by the user";
  EXPECT_EQ(tab->SelectedChannel, 0);
  const auto file = FileChannels();
  ASSERT_EQ(file.size(), 1u);
  EXPECT_TRUE(SameBytes(file[0], kernel.ChannelTable()[0]));
}

TEST_F(ChannelTab, ActiveBoxSavesTheInvertedFlagAtOnce) {
  SeedThree();
  Enter();
  const PrintChannel before = kernel.ChannelTable()[0];
  // Only the check state changes, with no mouse click, and the tab still selects and saves the
  // channel.
  tab->PCMatrix2->item(RowOf(0), Tabprinters::kActive)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(tab->SelectedChannel, 0);
  EXPECT_EQ(saves, 1) << "saved without waiting for a tick";
  // After the tick no toggle request is pending.
  Tick();
  PrintChannel expected = before;
  // Only the flag differs; every other byte of the record is kept.
  expected.Active = 0;
  EXPECT_TRUE(SameBytes(kernel.ChannelTable()[0], expected));
  EXPECT_TRUE(SameBytes(FileChannels()[0], expected));
  EXPECT_FALSE(tab->ActiveToggleRequest);
  EXPECT_EQ(tab->PCMatrix2->item(RowOf(0), Tabprinters::kActive)->checkState(), Qt::Unchecked);
  // And back on.
  tab->PCMatrix2->item(RowOf(0), Tabprinters::kActive)->setCheckState(Qt::Checked);
  Tick();
  EXPECT_EQ(FileChannels()[0].Active, 1);
}

TEST_F(ChannelTab, SortingKeepsEachRowsChannel) {
  Seed({TestChannel(Folder("c"), "Zeta"), TestChannel(Folder("a"), "beta"),
        TestChannel(Folder("b"), "Alpha")});
  StateOf(kernel).ChannelTable[1].Active = 0;
  Enter();
  struct Case {
    int column;
    std::vector<QString> ids;
  };
  // Channel 1 is folder c with printer Zeta, channel 2 is folder a with printer beta and is
  // inactive, and channel 3 is folder b with printer Alpha. Folders sort a, b, c, which gives 2,
  // 3, 1. Printers sort Alpha, beta, Zeta, which gives 3, 2, 1, so case is ignored. By Active the
  // unchecked channel 2 comes first, and 3 stays before 1 as in the printer order.
  for (const Case& c :
       {Case{Tabprinters::kFolder, {"2", "3", "1"}}, Case{Tabprinters::kPrinter, {"3", "2", "1"}},
        Case{Tabprinters::kActive, {"2", "3", "1"}},
        Case{Tabprinters::kAction, {"2", "3", "1"}},  // no order of its own
        Case{Tabprinters::kId, {"1", "2", "3"}}}) {
    tab->PCMatrix2->horizontalHeader()->sectionClicked(c.column);
    EXPECT_EQ(GridColumn(Tabprinters::kId), c.ids) << "column " << c.column;
  }
  // The same header again turns the order round.
  tab->PCMatrix2->horizontalHeader()->sectionClicked(Tabprinters::kId);
  EXPECT_EQ(GridColumn(Tabprinters::kId), (std::vector<QString>{"3", "2", "1"}));

  // The first sort by Folder after the Id column ascends again, which gives 2, 3, 1.
  tab->PCMatrix2SortColumn(Tabprinters::kFolder);
  tab->PCMatrix2->setCurrentCell(0, Tabprinters::kPrinter);
  EXPECT_EQ(tab->SelectedChannel, 1) << "the first row holds channel 2";
  EXPECT_EQ(tab->CBprinters->currentText(), "beta");
  // A rebuild keeps the chosen order.
  tab->ShowSelectedChannel(true);
  EXPECT_EQ(GridColumn(Tabprinters::kId), (std::vector<QString>{"2", "3", "1"}));
  // Turned round, then reset to the Id column (as a tab change does): the Ids ascend again.
  tab->PCMatrix2SortColumn(Tabprinters::kFolder);
  EXPECT_EQ(GridColumn(Tabprinters::kId), (std::vector<QString>{"1", "3", "2"}));
  tab->SortColumn = 0;
  tab->ShowSelectedChannel(true);
  EXPECT_EQ(GridColumn(Tabprinters::kId), (std::vector<QString>{"1", "2", "3"}));
}

TEST_F(ChannelTab, KeysInTheGrid) {
  SeedThree();
  Enter();
  Click(1, Tabprinters::kFolder);
  // The release of a key that moved nothing closes nothing: the channel shown stays the open one.
  QKeyEvent other(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(tab->PCMatrix2, &other);
  EXPECT_EQ(tab->SelectedChannel, 1);
  EXPECT_TRUE(Shown(tab->ChannelArea));

  // Delete asks first: "No" keeps the channel.
  QKeyEvent deleteKey(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
  auto answered = input::Answer(QMessageBox::No);
  QCoreApplication::sendEvent(tab->PCMatrix2, &deleteKey);
  ASSERT_TRUE(WaitFor([&] { return answered->done; })) << "deleted without asking";
  EXPECT_EQ(kernel.ChannelCount(), 3);

  // With channel 3 opened and deleted, the one before it, index 1, becomes the open channel.
  Click(2, Tabprinters::kFolder);
  answered = input::Answer(QMessageBox::Yes);
  QCoreApplication::sendEvent(tab->PCMatrix2, &deleteKey);
  ASSERT_TRUE(WaitFor([&] { return kernel.ChannelCount() == 2; }));
  EXPECT_EQ(FileChannels().size(), 2u);
  EXPECT_EQ(tab->SelectedChannel, 1);
}

TEST_F(ChannelTab, DriverTestAndRestoreButtons) {
  SeedThree();
  Enter();
  // Without special settings the activation needs no printer and succeeds.
  Click(0, Tabprinters::kFolder);
  // The open channel becomes the kernel's current channel, and a restore is offered.
  tab->BNsetToNewDefault->click();
  EXPECT_TRUE(Enabled(tab->BNrestore));
  EXPECT_TRUE(SameBytes(kernel.CurrentChannel(), kernel.ChannelTable()[0]));
  // Nothing remembered: the restore fails and the button stays.
  tab->BNrestore->click();
  EXPECT_TRUE(Enabled(tab->BNrestore));
  // Special settings for a printer that cannot be reached: error 105, no restore.
  Click(1, Tabprinters::kFolder);
  // Channel b has special settings for printer Lab, which the fixture's spooler address cannot
  // reach.
  tab->BNsetToNewDefault->click();
  EXPECT_FALSE(Enabled(tab->BNrestore));
  EXPECT_TRUE(Shown(tab->PNElog));
  EXPECT_EQ(tab->Memo->toPlainText(), "105 Application VCL couldn't access the printer");
}

}  // namespace
