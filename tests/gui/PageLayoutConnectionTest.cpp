// The page layout tab connected with the print channel tab on a real kernel and channel file: a
// channel opened in the grid shows its page layout, an edit there is seen by the change watch,
// and "Save changes" on the layout tab writes it into the channel file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <memory>

#include "PageLayoutConnection.h"
#include "Tabpagelayout.h"
#include "TabprintersSupport.h"

namespace {

class ConnectedTabs : public testing::Test, public ChannelTabFixture {
 protected:
  void SetUp() override {
    PrintChannel c = TestChannel(Folder("a"));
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
  QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QCoreApplication::sendEvent(layout->EDheader, &press);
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

}  // namespace
