// The channel pages used as a person uses them: mouse clicks on cells, tabs and buttons, keys
// pressed and held in the grid, typing into fields, the window's own change watch ticking. No
// channel goes without a deliberate deletion and no edit goes without a save or an answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "InputSupport.h"
#include "MainWindowFixture.h"
#include "TestSpooler.h"
#include "help/TKHelp.h"
#include "kernel/ChannelPrinterCheck.h"
#include "platform/Spooler.h"
#include "tabpagelayout/Tabpagelayout.h"
#include "tabprinters/Tabprinters.h"

namespace {

class ChannelInput : public testing::Test {
 protected:
  // Channels in0, in1 … on the private spooler's queue "raw", each saved with the page metrics
  // the printer check finds, so that opening one changes nothing by itself.
  void Start(int channels, const SettingsValues& settings = SettingsValues{}) {
    ASSERT_TRUE(testspooler::Ready());
    C_Kernel& k = f.Kernel();
    k.UseSpooler(platform::MakeSystemSpooler());
    const ChannelPrinterCheck raw = k.TestChannelPrinter(u"raw");
    std::vector<PrintChannel> table;
    for (int i = 0; i < channels; ++i) {
      const std::filesystem::path folder = f.AppDir() / ("in" + std::to_string(i));
      std::filesystem::create_directories(folder);
      PrintChannel c = ScannedChannel(folder.string() + "/", "raw");
      c.PageWidthMm.Set(raw.widthMm);
      c.PageHeightMm.Set(raw.heightMm);
      c.PrinterDpiX.Set(raw.dpiX);
      c.PrinterDpiY.Set(raw.dpiY);
      c.TextNotePosition = 'F';
      table.push_back(c);
    }
    k.ReplaceChannels(table);
    k.SaveSettingsFiles(settings, false);
    k.ReplaceChannels({});
    // An installed service keeps the start sequence from scanning by itself.
    f.Service().ServiceInstalled = true;
    f.Open().show();
    ASSERT_TRUE(f.WaitForStart());
    tabs = f.Find<QTabWidget>("PageControl1");
    tab = Find<Tabprinters>(&f.Form(), "Tabprinters");
    layout = Find<Tabpagelayout>(&f.Form(), "Tabpagelayout");
    input::ClickTab(tabs, f.Find<QWidget>("TabSheet2"));
    ASSERT_EQ(tab->PCMatrix2->rowCount(), channels);
  }

  // The grid row of a channel (0-based).
  int Row(int32_t channel) { return input::ChannelRow(tab->PCMatrix2, channel); }
  void ClickCell(int32_t channel, int column) {
    input::ClickCell(tab->PCMatrix2, Row(channel), column);
  }
  void Key(Qt::Key key) { QTest::keyClick(tab->PCMatrix2, key); }
  void ClickPage(const char* page) { input::ClickTab(tabs, f.Find<QWidget>(page)); }

  // The channels of the channel file, as a fresh kernel reads them.
  std::vector<PrintChannel> FileChannels() {
    C_Kernel reader(f.AppDir().AppDirectory());
    reader.ReadSettings(true);
    std::vector<PrintChannel> channels;
    for (int32_t i = 0; i < reader.ChannelCount(); ++i)
      channels.push_back(reader.ChannelTable()[static_cast<std::size_t>(i)]);
    return channels;
  }
  // The folder names ("in0" …) of the channels in the file, in order.
  std::vector<std::string> FileFolders() {
    std::vector<std::string> names;
    for (const PrintChannel& c : FileChannels())
      names.push_back(std::filesystem::path(c.InputFolder.Get()).parent_path().filename());
    return names;
  }
  // Waits for the change watch to offer saving (an edit seen) or not.
  bool WatchSees(bool changed) {
    return WaitFor([&] { return tab->BNoverwriteChannel->isEnabled() == changed; }, 5000);
  }

  MainWindowFixture f;
  QTabWidget* tabs = nullptr;
  Tabprinters* tab = nullptr;
  Tabpagelayout* layout = nullptr;
};

TEST_F(ChannelInput, KeysThatReachTheActionColumnDeleteNothing) {
  ASSERT_NO_FATAL_FAILURE(Start(3));
  struct Case {
    const char* how;
    std::vector<Qt::Key> keys;
  };
  for (const Case& c :
       {Case{"End", {Qt::Key_End}},
        Case{"Right", {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}}}) {
    ClickCell(1, Tabprinters::kFolder);
    ASSERT_EQ(tab->SelectedChannel, 1) << c.how;
    for (Qt::Key key : c.keys) Key(key);
    EXPECT_EQ(tab->PCMatrix2->currentColumn(), Tabprinters::kAction) << c.how;
    EXPECT_EQ(f.Kernel().ChannelCount(), 3) << c.how;
    EXPECT_EQ(FileFolders(), (std::vector<std::string>{"in0", "in1", "in2"})) << c.how;
  }
}

// Tab and Shift+Tab leave the grid for the controls around it, as everywhere in the window: the
// channel stays open and no cell of its row is reached.
TEST_F(ChannelInput, TabLeavesTheGrid) {
  ASSERT_NO_FATAL_FAILURE(Start(3));
  QApplication::setActiveWindow(&f.Form());
  for (const Qt::KeyboardModifier shift : {Qt::NoModifier, Qt::ShiftModifier}) {
    ClickCell(1, Tabprinters::kFolder);
    ASSERT_EQ(QApplication::focusWidget(), tab->PCMatrix2) << shift;
    QTest::keyClick(tab->PCMatrix2, Qt::Key_Tab, shift);
    EXPECT_NE(QApplication::focusWidget(), tab->PCMatrix2) << shift;
    EXPECT_EQ(tab->PCMatrix2->currentColumn(), Tabprinters::kFolder) << shift;
    EXPECT_EQ(tab->SelectedChannel, 1) << shift;
    EXPECT_TRUE(tab->ChannelArea->isVisible()) << shift;
    EXPECT_EQ(FileFolders(), (std::vector<std::string>{"in0", "in1", "in2"})) << shift;
  }
}

TEST_F(ChannelInput, OnlyADeliberateKeyPressOrClickDeletesAndOnlyItsOwnRowAfterOneQuestion) {
  ASSERT_NO_FATAL_FAILURE(Start(5));
  // Answers yes to the one question each deletion asks; false when none came, or a second one.
  const auto deletes = [&](const std::function<void()>& act) {
    const auto answered = input::Answer(QMessageBox::Yes);
    act();
    if (!WaitFor([&] { return answered->done; }, 12000)) return false;
    QTest::qWait(300);
    return QApplication::activeModalWidget() == nullptr;
  };
  // Delete held down: the key repeats, one question, one channel goes.
  ClickCell(0, Tabprinters::kFolder);
  EXPECT_TRUE(deletes([&] { input::HoldKey(tab->PCMatrix2, Qt::Key_Delete, 6); }));
  EXPECT_EQ(FileFolders(), (std::vector<std::string>{"in1", "in2", "in3", "in4"}));

  // A click on an Action cell deletes that row's channel.
  EXPECT_TRUE(deletes([&] { ClickCell(2, Tabprinters::kAction); }));
  EXPECT_EQ(FileFolders(), (std::vector<std::string>{"in1", "in2", "in4"}));

  // A double click is one click on the cell, not a second on the row moved under the pointer.
  EXPECT_TRUE(
      deletes([&] { input::DoubleClickCell(tab->PCMatrix2, Row(0), Tabprinters::kAction); }));
  EXPECT_EQ(FileFolders(), (std::vector<std::string>{"in2", "in4"}));
  EXPECT_EQ(f.Kernel().ChannelCount(), 2);
}

TEST_F(ChannelInput, DeletingAsksWhichChannelGoesLogsItAndLeavesNoEditAreaBehind) {
  ASSERT_NO_FATAL_FAILURE(Start(2));
  ClickCell(0, Tabprinters::kFolder);
  auto answered = input::Answer(QMessageBox::No);
  ClickCell(0, Tabprinters::kAction);
  ASSERT_TRUE(WaitFor([&] { return answered->done; }, 12000)) << "deleted without asking";
  const std::string in0 = (f.AppDir() / "in0").string() + "/";
  EXPECT_EQ(answered->question.toStdString(),
            "Delete print channel 1 (folder " + in0 + ", printer raw)?");
  EXPECT_EQ(FileFolders(), (std::vector<std::string>{"in0", "in1"})) << "deleted though declined";

  answered = input::Answer(QMessageBox::Yes);
  QTest::keyClick(tab->PCMatrix2, Qt::Key_Delete);
  ASSERT_TRUE(WaitFor([&] { return answered->done; }, 12000));
  EXPECT_EQ(FileFolders(), (std::vector<std::string>{"in1"}));
  const QString logged = QStringLiteral("Print channel 1 deleted: folder %1, printer raw")
                             .arg(QString::fromStdString(in0));
  EXPECT_TRUE(f.Find<QPlainTextEdit>("Quittungen")->toPlainText().contains(logged));
  // The channel before the deleted one is none: nothing is open, nothing shown, nothing to test.
  EXPECT_EQ(tab->SelectedChannel, -1);
  EXPECT_FALSE(tab->ChannelArea->isVisible()) << "the edit area still shows the deleted channel";
  EXPECT_TRUE(tab->Panel2->isVisible());
  QTest::qWait(1200);
  EXPECT_FALSE(tab->BNtestBMP->isEnabled());
}

TEST_F(ChannelInput, TheEditAreaShowsTheChannelThatKeysOpenAndLeavingItsEditsAsks) {
  ASSERT_NO_FATAL_FAILURE(Start(3));
  const auto folderShown = [&] { return tab->EDsourceFolder->text().toStdString(); };
  const auto folderOf = [&](int i) {
    return (f.AppDir() / ("in" + std::to_string(i))).string() + "/";
  };
  ClickCell(0, Tabprinters::kFolder);
  struct Step {
    Qt::Key key;
    int32_t open;
  };
  // Down and Up move to a row and open its channel; Tab and Right stay in the row.
  for (const Step& step : {Step{Qt::Key_Down, 1}, Step{Qt::Key_Tab, 1}, Step{Qt::Key_Right, 1},
                           Step{Qt::Key_Down, 2}, Step{Qt::Key_Up, 1}}) {
    Key(step.key);
    EXPECT_EQ(tab->SelectedChannel, step.open) << "after key " << step.key;
    EXPECT_TRUE(tab->ChannelArea->isVisible()) << "after key " << step.key;
    EXPECT_EQ(folderShown(), folderOf(step.open)) << "after key " << step.key;
  }

  // An edit, then a key that leaves the row: the question comes; cancelled, the edit stays.
  input::Retype(tab->SEcopies, "5");
  tab->PCMatrix2->setFocus();
  auto answered = input::Answer(QMessageBox::Cancel);
  Key(Qt::Key_Down);
  ASSERT_TRUE(WaitFor([&] { return answered->done; }, 12000)) << "left without a question";
  EXPECT_EQ(answered->question, "Save changes to print channel 2?");
  EXPECT_EQ(tab->SelectedChannel, 1);
  EXPECT_EQ(tab->SEcopies->value(), 5);
  EXPECT_EQ(tab->PCMatrix2->currentRow(), Row(1));
  // A key that stays in the row keeps the edit with its channel, to be saved.
  Key(Qt::Key_Tab);
  QTest::qWait(1500);
  EXPECT_EQ(tab->SelectedChannel, 1);
  ASSERT_TRUE(WatchSees(true)) << "an edit nothing would save";
  answered = input::Answer(QMessageBox::Save);
  Key(Qt::Key_Down);
  ASSERT_TRUE(WaitFor([&] { return answered->done; }, 12000));
  ASSERT_TRUE(WaitFor([&] { return tab->SelectedChannel == 2; }, 3000));
  EXPECT_EQ(FileChannels()[1].Copies.Get(), 5);
  EXPECT_EQ(folderShown(), folderOf(2));
}

TEST_F(ChannelInput, ANewChannelOnAFolderHoldingFilesIsSavedSwitchedOff) {
  const std::filesystem::path inbox = f.AppDir() / "inbox";
  std::filesystem::create_directories(inbox);
  std::ofstream(inbox / "precious.doc") << "a letter, not for the printer";
  SettingsValues settings;
  settings.DefaultFileFolder = inbox.u16string();
  ASSERT_NO_FATAL_FAILURE(Start(1, settings));
  ClickCell(0, Tabprinters::kFolder);
  input::Click(tab->BNcreateNewChannel);

  EXPECT_EQ(tab->LBfolderMessage->text(),
            "The folder is not empty. Already existing files may be deleted!");
  ASSERT_EQ(FileChannels().size(), 2u);
  EXPECT_EQ(FileChannels()[1].InputFolder.Get(), inbox.u16string());
  EXPECT_EQ(FileChannels()[1].Active, 0) << "saved active, it would print and delete the file";
  EXPECT_EQ(tab->PCMatrix2->item(Row(1), Tabprinters::kActive)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(std::filesystem::exists(inbox / "precious.doc"));
}

TEST_F(ChannelInput, SpaceOnActiveTogglesOnceAndLeavesNothingForTheNextChannel) {
  ASSERT_NO_FATAL_FAILURE(Start(3));
  const std::vector<PrintChannel> before = FileChannels();
  ClickCell(0, Tabprinters::kFolder);
  for (int i = 0; i < 3; ++i) Key(Qt::Key_Right);
  ASSERT_EQ(tab->PCMatrix2->currentColumn(), Tabprinters::kActive);
  // Held down: the box turns once.
  input::HoldKey(tab->PCMatrix2, Qt::Key_Space, 3);
  EXPECT_EQ(FileChannels()[0].Active, 0) << "the toggle is saved at once";
  EXPECT_EQ(tab->PCMatrix2->item(Row(0), Tabprinters::kActive)->checkState(), Qt::Unchecked);

  // Another channel opened and left alone through several ticks stays as it was.
  ClickCell(1, Tabprinters::kFolder);
  ASSERT_EQ(tab->SelectedChannel, 1);
  QTest::qWait(2500);
  const std::vector<PrintChannel> after = FileChannels();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].Active, 0);
  EXPECT_EQ(after[1].Active, 1);
  EXPECT_EQ(after[2].Active, 1);
  EXPECT_EQ(tab->PCMatrix2->item(Row(1), Tabprinters::kActive)->checkState(), Qt::Checked);
  EXPECT_FALSE(tab->BNoverwriteChannel->isEnabled()) << "nothing pending on channel 2";
}

TEST_F(ChannelInput, SaveTakesWhatTheControlsShowAtTheClick) {
  ASSERT_NO_FATAL_FAILURE(Start(2));
  ClickCell(1, Tabprinters::kFolder);
  input::Retype(tab->SEcopies, "3");
  ASSERT_TRUE(WatchSees(true));
  // A second edit, faster than the change watch, then the click.
  input::Retype(tab->SEfreq, "77");
  input::Click(tab->BNoverwriteChannel);
  EXPECT_EQ(FileChannels()[1].Copies.Get(), 3);
  EXPECT_EQ(FileChannels()[1].ScanInterval.Get(), 77);
  EXPECT_EQ(tab->SEfreq->value(), 77) << "the reload after saving shows the saved value";

  // The same on the page layout tab's "Save changes".
  ClickPage("TabSheet4");
  input::Retype(layout->EDheader, "first");
  ASSERT_TRUE(WaitFor([&] { return layout->BNoverwriteChannel2->isEnabled(); }, 5000));
  input::Retype(layout->EDstart, "<27>E");
  input::Click(layout->BNoverwriteChannel2);
  EXPECT_EQ(FileChannels()[1].TextNote.Get(), u"first");
  EXPECT_EQ(FileChannels()[1].StartSequence.Get(), "<27>E");
}

TEST_F(ChannelInput, BothChannelPagesEditOneWorkingCopy) {
  ASSERT_NO_FATAL_FAILURE(Start(2));
  ClickCell(0, Tabprinters::kFolder);
  input::Retype(tab->SEcopies, "7");
  ClickPage("TabSheet4");
  input::Retype(layout->EDheader, "Page note");
  ClickPage("TabSheet2");
  EXPECT_EQ(tab->SEcopies->value(), 7);
  EXPECT_EQ(layout->EDheader->text(), "Page note");
  ASSERT_TRUE(WatchSees(true));
  ClickPage("TabSheet4");
  EXPECT_EQ(layout->EDheader->text(), "Page note");
  EXPECT_EQ(tab->SEcopies->value(), 7);
  input::Click(layout->BNoverwriteChannel2);
  const PrintChannel saved = FileChannels()[0];
  EXPECT_EQ(saved.Copies.Get(), 7);
  EXPECT_EQ(saved.TextNote.Get(), u"Page note");
}

TEST_F(ChannelInput, UnsavedEditsAreNeverDroppedWithoutAnAnswer) {
  ASSERT_NO_FATAL_FAILURE(Start(2));
  struct Case {
    const char* what;
    QMessageBox::StandardButton answer;
    // Copies of channel 1 in the file afterwards, the channel open and the page shown.
    int32_t savedCopies;
    int32_t openChannel;
    const char* page;
    int32_t channelCount;
    // Answered with Alt and the answer's underlined letter instead of a click.
    bool byKey = false;
  };
  const Case cases[] = {
      {"other row", QMessageBox::Cancel, 1, 0, "TabSheet2", 2},
      {"other row", QMessageBox::Save, 5, 1, "TabSheet2", 2},
      {"other row", QMessageBox::Discard, 1, 1, "TabSheet2", 2},
      {"other row", QMessageBox::Cancel, 1, 0, "TabSheet2", 2, true},
      {"other row", QMessageBox::Discard, 1, 1, "TabSheet2", 2, true},
      {"general page", QMessageBox::Save, 5, 0, "TabSheet1", 2, true},
      {"main page", QMessageBox::Cancel, 1, 0, "TabSheet2", 2},
      {"main page", QMessageBox::Discard, 1, 0, "TabSheet3", 2},
      {"general page", QMessageBox::Save, 5, 0, "TabSheet1", 2},
      {"new channel", QMessageBox::Cancel, 1, 0, "TabSheet2", 2},
      {"new channel", QMessageBox::Save, 5, 2, "TabSheet2", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " answered " + std::to_string(c.answer) +
                 (c.byKey ? " by key" : ""));
    if (tabs->currentWidget() != f.Find<QWidget>("TabSheet2")) ClickPage("TabSheet2");
    ClickCell(0, Tabprinters::kFolder);
    // Channel 1 with one copy, saved, and nothing pending, for each case.
    input::Retype(tab->SEcopies, "1");
    if (FileChannels()[0].Copies.Get() != 1) {
      ASSERT_TRUE(WatchSees(true));
      input::Click(tab->BNoverwriteChannel);
    }
    ASSERT_EQ(tab->SelectedChannel, 0);
    input::Retype(tab->SEcopies, "5");
    const auto answered = c.byKey ? input::AnswerByKey(c.answer) : input::Answer(c.answer);
    const std::string what = c.what;
    if (what == "other row") {
      ClickCell(1, Tabprinters::kPrinter);
    } else if (what == "main page") {
      ClickPage("TabSheet3");
    } else if (what == "general page") {
      ClickPage("TabSheet1");
    } else {
      input::Click(tab->BNcreateNewChannel);
    }
    // The question may wait until the click is over; the answer comes from its own timer.
    ASSERT_TRUE(WaitFor([&] { return answered->done; }, 12000)) << "no question asked";
    EXPECT_EQ(answered->question, "Save changes to print channel 1?");
    EXPECT_EQ(answered->byMnemonic, c.byKey) << "no mnemonic on the answer";
    QTest::qWait(50);
    EXPECT_EQ(FileChannels()[0].Copies.Get(), c.savedCopies);
    EXPECT_EQ(f.Kernel().ChannelCount(), c.channelCount);
    EXPECT_EQ(tabs->currentWidget(), f.Find<QWidget>(c.page));
    if (std::string(c.page) == "TabSheet2") {
      EXPECT_EQ(tab->SelectedChannel, c.openChannel);
      if (c.answer == QMessageBox::Cancel) {
        EXPECT_EQ(tab->SEcopies->value(), 5) << "the edit stays to be saved";
        if (what == "other row") {
          EXPECT_EQ(tab->PCMatrix2->currentRow(), Row(0));
        }
      }
    }
    if (c.channelCount == 3) break;
  }
}

TEST_F(ChannelInput, HelpFollowsThePointerBackFromAControlIntoItsGroup) {
  ASSERT_NO_FATAL_FAILURE(Start(1));
  ClickCell(0, Tabprinters::kFolder);
  ClickPage("TabSheet4");
  TKHelp* help = layout->HelpBitmap;
  QWidget* pdfGroup = layout->findChild<QWidget*>("PdfArea");
  ASSERT_NE(pdfGroup, nullptr);
  // A window smaller than the tab (the test screen's) scrolls the group into view first.
  f.Find<QScrollArea>("PageScroller")->ensureWidgetVisible(pdfGroup, 0, 0);
  QTest::mouseMove(layout->CBfitPdf, layout->CBfitPdf->rect().center());
  ASSERT_TRUE(WaitFor([&] { return help->Paragraph() == "#14"; }, 3000)) << help->Paragraph();
  // A spot of the group that no control covers: its bottom right corner inside the frame.
  const QPoint groupSpot(pdfGroup->width() - 3, pdfGroup->height() - 3);
  ASSERT_EQ(pdfGroup->childAt(groupSpot), nullptr);
  QTest::mouseMove(pdfGroup, groupSpot);
  EXPECT_TRUE(WaitFor([&] { return help->Paragraph() == "#7"; }, 3000)) << help->Paragraph();
}

// Queues added and deleted in CUPS while the window is open: the printer list shows them when the
// tab opens and when the list is opened (F4), the open channel's printer name stays as it was and
// nothing counts as edited; a channel's queue that went and came back turns its indicators red and
// green again.
TEST_F(ChannelInput, PrinterListFollowsTheQueuesOfCups) {
  ASSERT_NO_FATAL_FAILURE(Start(1));
  ClickCell(0, Tabprinters::kFolder);
  const auto listed = [&](const std::string& name) {
    return tab->CBprinters->findText(QString::fromStdString(name)) >= 0;
  };
  const auto openList = [&] {
    QTest::keyClick(tab->CBprinters, Qt::Key_F4);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  };
  const auto indicator = [&] { return tab->SHchkWinApi->property("colour").toString(); };
  testspooler::ScopedQueue added(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(added.Created());
  const std::string name = added.Name();
  EXPECT_FALSE(listed(name)) << "the list was filled before the queue came";

  ClickPage("TabSheet3");
  ClickPage("TabSheet2");
  EXPECT_TRUE(listed(name)) << "opening the tab";
  EXPECT_EQ(tab->CBprinters->currentText(), "raw");
  ASSERT_TRUE(WatchSees(false)) << "a refreshed list is no edit";

  added.Remove();
  openList();
  EXPECT_FALSE(listed(name)) << "opening the list";
  EXPECT_EQ(tab->CBprinters->currentText(), "raw");

  // The channel's own queue goes and comes back.
  testspooler::ScopedQueue own(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(own.Created());
  openList();
  input::Retype(tab->CBprinters, QString::fromStdString(own.Name()));
  ASSERT_TRUE(WaitFor([&] { return indicator() == "#0AC969"; }, 5000)) << "queue reached";
  input::Click(tab->BNoverwriteChannel);
  ASSERT_TRUE(WatchSees(false));
  ASSERT_TRUE(testspooler::RunTool("lpadmin -x " + own.Name()));
  openList();
  EXPECT_FALSE(listed(own.Name()));
  EXPECT_TRUE(WaitFor([&] { return indicator() == "#FF0000"; }, 5000)) << "queue gone";
  ASSERT_TRUE(testspooler::RunTool("lpadmin -p " + own.Name() + " -E -v 'capture:" +
                                   testspooler::CaptureFolder(own.Name()).string() + "'"));
  openList();
  EXPECT_TRUE(listed(own.Name()));
  EXPECT_TRUE(WaitFor([&] { return indicator() == "#0AC969"; }, 5000)) << "queue back";
  EXPECT_EQ(tab->CBprinters->currentText().toStdString(), own.Name());
  EXPECT_TRUE(WatchSees(false)) << "nothing edited";
}

// One click on a row checks its folder once: one verdict in the log view per click.
TEST_F(ChannelInput, OneClickOnARowLogsItsFolderCheckOnce) {
  ASSERT_NO_FATAL_FAILURE(Start(2));
  const auto verdicts = [&](int channel) {
    const QString line =
        QStringLiteral("Full access to folder %1")
            .arg(QString::fromStdString((f.AppDir() / ("in" + std::to_string(channel))).string()));
    return f.Find<QPlainTextEdit>("Quittungen")->toPlainText().count(line);
  };
  ClickCell(0, Tabprinters::kFolder);
  const qsizetype before = verdicts(1);
  ClickCell(1, Tabprinters::kFolder);
  ASSERT_EQ(tab->SelectedChannel, 1);
  EXPECT_EQ(verdicts(1), before + 1);
}

}  // namespace
