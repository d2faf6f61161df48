// The print channel tab inside the setup window: entering the page fills it from the channel file
// read at start, its saves go through the window's SaveSettings, and the window's change watch
// reaches it only while a channel page is shown.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "InputSupport.h"
#include "MainWindowFixture.h"
#include "TestSpooler.h"
#include "help/TKHelp.h"
#include "platform/Spooler.h"
#include "tabpagelayout/Tabpagelayout.h"
#include "tabprinters/Tabprinters.h"

namespace {

class ChannelTabInWindow : public testing::Test {
 protected:
  void SetUp() override {
    SettingsValues values;
    values.DefaultFileFolder = (f.AppDir() / "offered").u16string();
    f.WriteFiles(values, 3);
    // An installed service keeps the start sequence from scanning by itself.
    f.Service().ServiceInstalled = true;
    // The channels print on the private spooler's queue "raw".
    ASSERT_TRUE(testspooler::Ready());
    f.Kernel().UseSpooler(platform::MakeSystemSpooler());
    f.Open();
    ASSERT_TRUE(f.WaitForStart());
    tabs = f.Find<QTabWidget>("PageControl1");
    tab = Find<Tabprinters>(&f.Form(), "Tabprinters");
    ASSERT_NE(tab, nullptr);
  }

  void Show(const char* page) { tabs->setCurrentWidget(f.Find<QWidget>(page)); }
  QString PageLayoutCaption() { return tabs->tabText(tabs->indexOf(f.Find<QWidget>("TabSheet4"))); }

  MainWindowFixture f;
  QTabWidget* tabs = nullptr;
  Tabprinters* tab = nullptr;
};

TEST_F(ChannelTabInWindow, EnteringThePageListsTheChannelsReadAtStart) {
  EXPECT_EQ(tab->parentWidget(), f.Find<QWidget>("TabSheet2"));
  EXPECT_EQ(tab->PCMatrix2->rowCount(), 0) << "filled on first entry";
  Show("TabSheet2");
  ASSERT_EQ(tab->PCMatrix2->rowCount(), 3);
  EXPECT_EQ(tab->PCMatrix2->item(2, Tabprinters::kFolder)->text().toStdString(),
            (f.AppDir() / "in2").string() + "/");
  EXPECT_EQ(PageLayoutCaption(), "") << "no channel open";
  // The hint routing finds the page's help panel by its name.
  auto* help = f.Find<QWidget>("TabSheet2")->findChild<TKHelp*>("HelpPrinters");
  ASSERT_NE(help, nullptr);
  f.Form().ShowHintHelp("#13");
  EXPECT_EQ(help->Paragraph(), "#13");
}

TEST_F(ChannelTabInWindow, SavingGoesThroughTheWindowAndTheWatchRestsOnOtherPages) {
  Show("TabSheet2");
  tab->PCMatrix2->setCurrentCell(1, Tabprinters::kFolder);
  EXPECT_EQ(PageLayoutCaption(), "Print channel bitmap page layout settings (optional)");
  tab->SEcopies->setValue(6);
  f.Form().TimerCheckChangesTimer();
  ASSERT_TRUE(tab->BNoverwriteChannel->isEnabled());
  tab->BNoverwriteChannel->click();

  C_Kernel reader(f.AppDir().AppDirectory());
  reader.ReadSettings(true);
  ASSERT_EQ(reader.ChannelCount(), 3);
  EXPECT_EQ(reader.ChannelTable()[1].Copies.Get(), 6);
  // The window's SaveSettings wrote the settings file from the General setup controls too.
  EXPECT_EQ(reader.DefaultFileFolder(), (f.AppDir() / "offered").u16string());

  f.Form().TimerCheckChangesTimer();
  ASSERT_FALSE(tab->BNoverwriteChannel->isEnabled()) << "saved";

  // The page layout page edits the same copy.
  tab->SEcopies->setValue(2);
  Show("TabSheet4");
  f.Form().TimerCheckChangesTimer();
  EXPECT_TRUE(tab->BNoverwriteChannel->isEnabled()) << "the page layout tab edits the same copy";

  // Leaving for the Main window, the edit dropped: the area closes and the watch leaves the
  // buttons alone.
  const auto answered = input::Answer(QMessageBox::Discard);
  Show("TabSheet3");
  EXPECT_TRUE(answered->done);
  EXPECT_FALSE(tab->ChannelAreaOpen);
  tab->BNoverwriteChannel->setEnabled(true);
  f.Form().TimerCheckChangesTimer();
  EXPECT_TRUE(tab->BNoverwriteChannel->isEnabled()) << "the watch rests here";
}

TEST_F(ChannelTabInWindow, NewChannelTakesTheGeneralSetupsFolder) {
  Show("TabSheet2");
  tab->PCMatrix2->setCurrentCell(0, Tabprinters::kFolder);
  tab->BNcreateNewChannel->click();
  ASSERT_EQ(f.Kernel().ChannelCount(), 4);
  EXPECT_EQ(f.Kernel().ChannelTable()[3].InputFolder.Get(), (f.AppDir() / "offered").u16string());
  EXPECT_TRUE(std::filesystem::is_directory(f.AppDir() / "offered"));
  EXPECT_EQ(tab->SelectedChannel, 3);
}

TEST_F(ChannelTabInWindow, PageLayoutPageEditsTheOpenChannelAndItsPrinterIsChecked) {
  Show("TabSheet2");
  tab->PCMatrix2->setCurrentCell(2, Tabprinters::kPrinter);
  EXPECT_EQ(tab->SHchkWinApi->property("colour").toString(), "#0AC969") << "queue raw reached";
  Show("TabSheet4");
  Tabpagelayout* layout = Find<Tabpagelayout>(&f.Form(), "Tabpagelayout");
  ASSERT_EQ(layout->parentWidget(), f.Find<QWidget>("TabSheet4"));
  layout->EDheader->setText("Invoice ");
  QTest::keyClicks(layout->EDheader, "<N>");
  f.Form().TimerCheckChangesTimer();
  ASSERT_TRUE(layout->BNoverwriteChannel2->isEnabled());
  layout->BNoverwriteChannel2->click();

  C_Kernel reader(f.AppDir().AppDirectory());
  reader.ReadSettings(true);
  ASSERT_EQ(reader.ChannelCount(), 3);
  EXPECT_EQ(reader.ChannelTable()[2].TextNote.Get(), u"Invoice <N>");
  EXPECT_EQ(reader.ChannelTable()[1].TextNote.Get(), u"");
}

}  // namespace
