// The setup window at its size of 987 x 717 and at 800 x 600 in the system's fonts (the test runs
// again with QT_FONT_DPI=144): every text on the four tabs fits the control that shows it (labels,
// buttons, check boxes, group titles, tab captions), and every control lies on its page, where the
// window's scroll bars reach it.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <string>
#include <vector>

#include "ClippedTexts.h"
#include "Fixtures.h"
#include "InputSupport.h"
#include "MainWindowFixture.h"
#include "TestSpooler.h"
#include "platform/Spooler.h"
#include "tabprinters/Tabprinters.h"

TEST(ReadableWindow, NoTextOfTheFourTabsIsCut) {
  ASSERT_TRUE(testspooler::Ready());
  MainWindowFixture f;
  f.WriteFiles(SettingsValues{}, 1);
  f.Service().ServiceInstalled = true;  // no scanning by itself
  f.Kernel().UseSpooler(platform::MakeSystemSpooler());
  TForm1& form = f.Open();
  form.show();
  ASSERT_TRUE(f.WaitForStart());
  auto* tabs = f.Find<QTabWidget>("PageControl1");
  for (const QSize size : {QSize(987, 717), QSize(800, 600)}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    form.resize(size);
    QCoreApplication::processEvents();
    EXPECT_EQ(size, form.size());
    std::vector<std::string> cut;
    std::vector<std::string> outside;
    const auto look = [&](const char* pageName) {
      QWidget* page = f.Find<QWidget>(pageName);
      input::ClickTab(tabs, page);
      if (page == f.Find<QWidget>("TabSheet2") &&
          Find<Tabprinters>(&form, "Tabprinters")->SelectedChannel < 0)
        input::ClickCell(Find<Tabprinters>(&form, "Tabprinters")->PCMatrix2, 0,
                         Tabprinters::kFolder);
      for (const std::string& text : clipping::ClippedTexts(page)) cut.push_back(text);
      for (const std::string& place : clipping::OutsideThePage(page)) outside.push_back(place);
    };
    // The page layout tab without a channel, then every tab with channel 1 open.
    look("TabSheet4");
    for (const char* page : {"TabSheet1", "TabSheet2", "TabSheet4", "TabSheet3"}) look(page);
    for (const std::string& text : clipping::ClippedTexts(tabs->tabBar())) cut.push_back(text);
    EXPECT_EQ(cut, std::vector<std::string>{});
    EXPECT_EQ(outside, std::vector<std::string>{});
  }
}
