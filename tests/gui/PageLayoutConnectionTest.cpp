// The page layout tab connected with the print channel tab on a real kernel and channel file: a
// channel opened in the grid shows its page layout, an edit there is seen by the change watch,
// and "Save changes" on the layout tab writes it into the channel file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest/QTest>
#include <memory>

#include "TabprintersSupport.h"
#include "TestSpooler.h"
#include "kernel/PageDots.h"
#include "platform/Spooler.h"
#include "tabpagelayout/PageLayoutConnection.h"
#include "tabpagelayout/Tabpagelayout.h"
#include "tabprinters/ChannelSetupChecks.h"

namespace {

class ConnectedTabs : public testing::Test, public ChannelTabFixture {
 protected:
  void SetUp() override {
    PrintChannel c = TestChannel(Folder("a"), "pdf");
    c.PageWidthMm.Set(210);
    c.PageHeightMm.Set(297);
    c.PrinterDpiX.Set(600);
    c.PrinterDpiY.Set(600);
    c.BorderDots.Set(200);
    c.TextNote.Set(u"Note <P>");
    c.TextNotePosition = 'C';
    c.StartSequence.Set("[27]E");
    Seed({c, TestChannel(Folder("b"))});
    layout = std::make_unique<Tabpagelayout>(tab->Layout, PageLayoutLinks{});
    ConnectPageLayoutTab(*tab, *layout);
    tab->Hooks().HqEngineSelected = [this] { return hqEngine; };
    Enter();
  }
  void TearDown() override { layout.reset(); }

  bool hqEngine = false;
  std::unique_ptr<Tabpagelayout> layout;
};

TEST_F(ConnectedTabs, OpeningAChannelShowsItsPageLayout) {
  Click(0, Tabprinters::kFolder);
  EXPECT_EQ(layout->LBchannelNo->text(), "Print channel 1");
  EXPECT_EQ(layout->EDheader->text(), "Note <P>");
  EXPECT_EQ(layout->EDstart->text(), "[27]E");
  EXPECT_TRUE(layout->RBc->isChecked());
  EXPECT_EQ(layout->SEborder->value(), 200);
  EXPECT_EQ(layout->LBdpiX->text(), "600 dpi");
  EXPECT_EQ(layout->LBwidthdots->text(), "4960 dots");
  EXPECT_EQ(layout->LBheightdots->text(), "7015 dots");
  EXPECT_EQ(layout->SHpaper->size(), QSize(240, 339));
  EXPECT_EQ(layout->SHcanvas->size(), QSize(222, 321));
  EXPECT_TRUE(layout->CBfitPdf->isEnabled());
  // Nothing changed: the layout tab offers no save.
  Tick();
  EXPECT_FALSE(layout->BNoverwriteChannel2->isEnabled());

  // The engine choice reaches the layout tab through the channel tab's hooks.
  hqEngine = true;
  Click(1, Tabprinters::kFolder);
  EXPECT_EQ(layout->LBchannelNo->text(), "Print channel 2");
  EXPECT_FALSE(layout->CBfitPdf->isEnabled());
}

TEST_F(ConnectedTabs, AnEditOnTheLayoutTabIsSavedFromThere) {
  Click(0, Tabprinters::kFolder);
  layout->EDheader->selectAll();
  QTest::keyClicks(layout->EDheader, QStringLiteral("x"));
  // The working copy has the new text at once, before the change watch runs.
  EXPECT_EQ(tab->EditChannel.TextNote.Get(), u"x");
  layout->CBwatermark->click();
  layout->RBe->click();
  Tick();
  ASSERT_TRUE(layout->BNoverwriteChannel2->isEnabled());
  EXPECT_TRUE(tab->BNoverwriteChannel->isEnabled());
  layout->BNoverwriteChannel2->click();
  const std::vector<PrintChannel> saved = FileChannels();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].TextNote.Get(), u"x");
  EXPECT_EQ(saved[0].WatermarkEnabled, 1);
  EXPECT_EQ(saved[0].TextNotePosition, 'E');
  EXPECT_EQ(saved[0].PageWidthMm.Get(), 210);
  EXPECT_EQ(saved[0].PrinterDpiY.Get(), 600);
  EXPECT_EQ(saved[0].StartSequence.Get(), "[27]E");
  EXPECT_EQ(saved[1].TextNote.Get(), u"");
  Tick();
  EXPECT_FALSE(layout->BNoverwriteChannel2->isEnabled());
  EXPECT_TRUE(layout->SHsaveSignal2->isHidden());
}

TEST_F(ConnectedTabs, ResetTakesThePageSizeFromThePrinterAgain) {
  ASSERT_TRUE(testspooler::Ready());
  kernel.UseSpooler(platform::MakeSystemSpooler());
  ChannelSetupChecks checks(kernel, *tab, ChannelCheckLinks{});
  QObject::connect(&checks, &ChannelSetupChecks::PrinterPageFound, layout.get(),
                   &Tabpagelayout::TakePrinterPage);
  checks.Connect();
  Click(0, Tabprinters::kFolder);
  // The channel's own size stays when the printer is checked.
  EXPECT_EQ(layout->EDwidthmm->text(), "210");

  layout->EDwidthmm->selectAll();
  QTest::keyClicks(layout->EDwidthmm, QStringLiteral("abc"));
  EXPECT_EQ(layout->LBwidthdots->text(), "0 dots");
  layout->BNreset->click();
  // A4 less margins of 5 mm left and right, 10 mm top and bottom.
  EXPECT_EQ(layout->EDwidthmm->text(), "200");
  EXPECT_EQ(layout->EDheightmm->text(), "277");
  const int32_t dpiX = tab->Layout.DpiX;
  ASSERT_GT(dpiX, 0);
  EXPECT_EQ(layout->LBdpiX->text(), QStringLiteral("%1 dpi").arg(dpiX));
  EXPECT_EQ(layout->LBwidthdots->text(), QStringLiteral("%1 dots").arg(DotsOf(dpiX, 200)));
  EXPECT_EQ(layout->SHpaper->size(), QSize(240, 332));
  // The new size is a change of the open channel.
  Tick();
  EXPECT_TRUE(layout->BNoverwriteChannel2->isEnabled());
}

}  // namespace
