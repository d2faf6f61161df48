// The General setup tab on real widgets: settings saved through the kernel's writers and read
// back through its reader, change marking, clamping, the tab change with the channel tab's hooks,
// and the service group's state and buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "InputSupport.h"
#include "MainWindowFixture.h"
#include "config/IniFile.h"
#include "help/TKHelp.h"
#include "platform/Text.h"

namespace {

// Every "section/key" of an INI text with its value.
std::map<std::string, std::string> IniEntries(const std::string& text) {
  std::map<std::string, std::string> entries;
  std::string section;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    if (line.size() > 1 && line.front() == '[') {
      section = line.substr(1, line.size() - 2);
    } else if (auto eq = line.find('='); eq != std::string::npos) {
      entries[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return entries;
}

void LeaveBox(QWidget* box) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(box, &out);
}

void TypeInto(QSpinBox* box, const QString& text) {
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(box, text);
}

}  // namespace

TEST(GeneralSetup, SaveWritesEveryKeyFromTheControlsAndTheReaderTakesThemBack) {
  MainWindowFixture f;
  f.WriteFiles(SettingsValues{}, 2);
  // A service is installed: the window does not scan by itself.
  f.Service().ServiceInstalled = true;
  TForm1& form = f.Open();
  ASSERT_TRUE(f.WaitForStart());
  // The start sequence wrote both files back and left nothing marked.
  EXPECT_FALSE(form.SettingsChanged);
  EXPECT_EQ(2, f.Kernel().ChannelCount());

  f.Find<QCheckBox>("CBlogDate")->click();
  f.Find<QCheckBox>("CBlogTime")->click();
  f.Find<QCheckBox>("CBlogFilename")->click();
  f.Find<QCheckBox>("CBlogPrinteraddress")->click();
  f.Find<QSpinBox>("SElogMaxSize")->setValue(2500);
  f.Find<QCheckBox>("CBdebug")->click();
  f.Find<QCheckBox>("CBaccessCheckAtStart")->click();
  f.Find<QRadioButton>("RBpdf2")->click();
  f.Find<QLineEdit>("EDdefaultPrintFolder")->setText(QStringLiteral("/srv/Drucker für Büro"));
  f.Find<QSpinBox>("SEmaxCPUload")->setValue(70);
  f.Find<QCheckBox>("CBminimize")->click();
  EXPECT_TRUE(form.SettingsChanged);

  EXPECT_EQ(1, form.SaveSettings());
  EXPECT_FALSE(form.SettingsChanged);
  EXPECT_TRUE(f.Kernel().DebugMode()) << "the debug switch takes effect at once";

  const std::map<std::string, std::string> expected = {
      {"System/AppDirectory", f.AppDir().AppDirectory()},
      {"System/DefaultFileFolder", platform::Utf8ToCodePage("/srv/Drucker für Büro")},
      {"System/DebugMode", "1"},
      {"System/StartUpCheck", "1"},
      {"System/MaxCPUload", "70"},
      {"PDF/UseHQengine", "1"},
      {"Operation/MaxLogSize", "2500"},
      {"Operation/LogDate", "0"},
      {"Operation/LogTime", "1"},
      {"Operation/LogFilename", "1"},
      {"Operation/LogPrinter", "1"},
      {"Application/StartMinimized", "1"},
  };
  EXPECT_EQ(expected, IniEntries(ReadFileBytes(f.IniPath())));

  // Another kernel reads exactly these settings, and the channels, back.
  C_KLog log((f.AppDir() / "other.log").string());
  C_Kernel other(f.AppDir().AppDirectory());
  other.AttachLog(&log);
  ASSERT_EQ(1, other.ReadSettings(false));
  EXPECT_EQ(u"/srv/Drucker für Büro", other.DefaultFileFolder());
  EXPECT_EQ(70, other.MaxCPUload());
  EXPECT_TRUE(other.UseHQengine());
  EXPECT_TRUE(other.StartUpCheck());
  EXPECT_EQ(2500, log.MaxLines);
  EXPECT_FALSE(other.LogDate());
  EXPECT_TRUE(other.LogTime() && other.LogFilename() && other.LogPrinter());
  EXPECT_TRUE(other.StartMinimized());
  EXPECT_EQ(2, other.ChannelCount());
}

TEST(GeneralSetup, WhichControlsMarkTheSettingsChanged) {
  MainWindowFixture f;
  TForm1& form = f.Open();
  ASSERT_TRUE(f.WaitForStart());
  struct Case {
    const char* what;
    std::function<void()> act;
    bool marks;
  };
  const std::vector<Case> cases = {
      {"log time box", [&] { f.Find<QCheckBox>("CBlogTime")->click(); }, true},
      {"debug box", [&] { f.Find<QCheckBox>("CBdebug")->click(); }, true},
      {"start-up check box", [&] { f.Find<QCheckBox>("CBaccessCheckAtStart")->click(); }, true},
      {"log size step", [&] { f.Find<QSpinBox>("SElogMaxSize")->stepUp(); }, true},
      {"click into the CPU box",
       [&] { QTest::mouseClick(f.Find<QSpinBox>("SEmaxCPUload"), Qt::LeftButton); }, true},
      {"focus into the folder field",
       [&] {
         QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
         QCoreApplication::sendEvent(f.Find<QLineEdit>("EDdefaultPrintFolder"), &in);
       },
       true},
      {"click into the account name",
       [&] { QTest::mouseClick(f.Find<QLineEdit>("EDaccountName"), Qt::LeftButton); }, true},
      {"HQ engine", [&] { f.Find<QRadioButton>("RBpdf2")->click(); }, true},
      {"SQ engine", [&] { f.Find<QRadioButton>("RBpdf1")->click(); }, true},
      {"start minimized box", [&] { f.Find<QCheckBox>("CBminimize")->click(); }, true},
      {"the locked error box", [&] { f.Find<QCheckBox>("CBnoStopOnError")->click(); }, false},
      {"click on the warning panel",
       [&] { QTest::mouseClick(f.Find<QLabel>("Panel5"), Qt::LeftButton); }, false},
  };
  for (const Case& c : cases) {
    form.SettingsChanged = false;
    c.act();
    EXPECT_EQ(c.marks, form.SettingsChanged) << c.what;
  }
  // The two engine buttons exclude each other.
  f.Find<QRadioButton>("RBpdf2")->click();
  EXPECT_FALSE(f.Find<QRadioButton>("RBpdf1")->isChecked());
  f.Find<QRadioButton>("RBpdf1")->click();
  EXPECT_FALSE(f.Find<QRadioButton>("RBpdf2")->isChecked());
  // The locked box is never changed and never stored.
  EXPECT_FALSE(f.Find<QCheckBox>("CBnoStopOnError")->isEnabled());
  EXPECT_FALSE(f.Find<QCheckBox>("CBnoStopOnError")->isChecked());
}

TEST(GeneralSetup, ChangedSettingsAreSavedWhenTheTabIsLeftOrTheProgramQuits) {
  MainWindowFixture f;
  f.WriteFiles(SettingsValues{}, 0);
  f.Open().show();
  ASSERT_TRUE(f.WaitForStart());
  auto* tabs = f.Find<QTabWidget>("PageControl1");
  auto* minimized = f.Find<QCheckBox>("CBminimize");
  const auto clickBox = [&](QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
  };
  // Ticked on the main tab, tab changed, program quit.
  clickBox(minimized);
  ASSERT_TRUE(minimized->isChecked());
  input::ClickTab(tabs, f.Find<QWidget>("TabSheet1"));
  EXPECT_TRUE(f.Kernel().ReadSettingsValues().StartMinimized) << "dropped by the tab change";
  input::ClickTab(tabs, f.Find<QWidget>("TabSheet3"));
  input::Click(f.Find<QPushButton>("BNquit"));
  EXPECT_TRUE(f.Kernel().ReadSettingsValues().StartMinimized);

  // Unticked and quit at once.
  clickBox(minimized);
  input::Click(f.Find<QPushButton>("BNquit"));
  EXPECT_FALSE(f.Kernel().ReadSettingsValues().StartMinimized) << "dropped by quitting";

  // A setting of the general tab, the tab left by the keyboard: saved too.
  input::ClickTab(tabs, f.Find<QWidget>("TabSheet1"));
  clickBox(f.Find<QCheckBox>("CBlogTime"));
  QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
  EXPECT_NE(tabs->currentWidget(), f.Find<QWidget>("TabSheet1"));
  EXPECT_TRUE(f.Kernel().ReadSettingsValues().LogTime);
}

TEST(GeneralSetup, SpinBoxesPullTypedValuesIntoTheirRangeWhenLeft) {
  MainWindowFixture f;
  f.Open();
  struct Case {
    const char* box;
    const char* typed;
    int expected;
  };
  // Above the range every keystroke stays until the box is left.
  for (const Case& c : {Case{"SEmaxCPUload", "5", 10}, Case{"SElogMaxSize", "50", 100},
                        Case{"SEmaxCPUload", "40", 40}, Case{"SElogMaxSize", "20000", 10000},
                        Case{"SEmaxCPUload", "150", 100}}) {
    auto* box = f.Find<QSpinBox>(c.box);
    TypeInto(box, QString::fromLatin1(c.typed));
    LeaveBox(box);
    EXPECT_EQ(c.expected, box->value()) << c.box << " " << c.typed;
  }
  EXPECT_EQ(10, f.Find<QSpinBox>("SEmaxCPUload")->minimum());
  EXPECT_EQ(10, f.Find<QSpinBox>("SEmaxCPUload")->singleStep());
  EXPECT_EQ(10000, f.Find<QSpinBox>("SElogMaxSize")->maximum());
  EXPECT_EQ(50, f.Find<QSpinBox>("SElogMaxSize")->singleStep());
}

TEST(GeneralSetup, TabChangeSavesPendingSettingsAndTellsTheChannelTab) {
  MainWindowFixture f;
  f.WriteFiles(SettingsValues{}, 1);
  TForm1& form = f.Open();
  // A service is installed: the window does not scan by itself.
  f.Service().ServiceInstalled = true;
  ASSERT_TRUE(f.WaitForStart());
  ASSERT_FALSE(f.Kernel().ScanningActive());

  std::vector<bool> shown;
  int sortResets = 0;
  int areaClosed = 0;
  QObject::connect(&form, &TForm1::ChannelPageEntered,
                   [&](bool refillGrid) { shown.push_back(refillGrid); });
  QObject::connect(&form, &TForm1::ChannelSortReset, [&] { ++sortResets; });
  QObject::connect(&form, &TForm1::ChannelPageLeft, [&] { ++areaClosed; });
  auto* tabs = f.Find<QTabWidget>("PageControl1");
  auto* password = f.Find<QLineEdit>("EDaccountPassword");

  f.Find<QRadioButton>("RBpdf2")->click();
  password->setText(QStringLiteral("secret"));
  tabs->setCurrentWidget(f.Find<QWidget>("TabSheet2"));
  EXPECT_FALSE(form.SettingsChanged);
  EXPECT_EQ("1", IniEntries(ReadFileBytes(f.IniPath()))["PDF/UseHQengine"]);
  EXPECT_TRUE(password->text().isEmpty());
  EXPECT_EQ(std::vector<bool>{true}, shown);
  EXPECT_EQ(0, areaClosed);

  tabs->setCurrentWidget(f.Find<QWidget>("TabSheet3"));
  EXPECT_EQ(1, areaClosed);
  tabs->setCurrentWidget(f.Find<QWidget>("TabSheet2"));
  EXPECT_EQ((std::vector<bool>{true, false}), shown) << "the grid is filled already";

  // A CPU limit changed on the General tab is saved by the way to the Main window tab, and the
  // grid is refilled after a save.
  tabs->setCurrentWidget(f.Find<QWidget>("TabSheet1"));
  f.Find<QSpinBox>("SEmaxCPUload")->setValue(60);
  tabs->setCurrentWidget(f.Find<QWidget>("TabSheet3"));
  EXPECT_EQ("60", IniEntries(ReadFileBytes(f.IniPath()))["System/MaxCPUload"]);
  f.Find<QCheckBox>("CBlogTime")->click();
  tabs->setCurrentWidget(f.Find<QWidget>("TabSheet2"));
  EXPECT_EQ((std::vector<bool>{true, false, true}), shown);
  EXPECT_EQ(6, sortResets);
}

TEST(GeneralSetup, ServiceGroupFollowsTheServiceState) {
  MainWindowFixture f;
  TForm1& form = f.Open();
  C_KNTService& service = f.Service();
  service.ServiceAccount = ".\\printer";
  struct Case {
    bool installed, running, admin;
    bool install, remove, restart, accounts, startStop, warning;
    const char* restartText;
    const char* accountText;
  };
  const Case cases[] = {
      {false, false, true, true, false, false, true, true, false, "Start service", ""},
      {true, false, true, false, true, true, false, true, false, "&Start service", ".\\printer"},
      {true, true, true, false, false, true, false, false, false, "&Stop service", ".\\printer"},
      {true, true, false, false, false, false, false, false, true, "&Stop service", ".\\printer"},
      {false, false, false, false, false, false, false, true, true, "&Stop service", ""},
  };
  auto* name = f.Find<QLineEdit>("EDaccountName");
  for (const Case& c : cases) {
    name->setText(QStringLiteral("typed"));
    service.ServiceInstalled = c.installed;
    service.ServiceRunning = c.running;
    service.AdminRights = c.admin;
    form.RefreshState();
    std::string at =
        std::to_string(c.installed) + std::to_string(c.running) + std::to_string(c.admin);
    EXPECT_EQ(c.install, f.Find<QPushButton>("BNinstallService")->isEnabled()) << at;
    EXPECT_EQ(c.remove, f.Find<QPushButton>("BNremoveService")->isEnabled()) << at;
    EXPECT_EQ(c.restart, f.Find<QPushButton>("BNrestartService")->isEnabled()) << at;
    EXPECT_EQ(c.restart, f.Find<QPushButton>("BNrestartService2")->isEnabled()) << at;
    EXPECT_EQ(c.accounts, name->isEnabled()) << at;
    EXPECT_EQ(c.accounts, f.Find<QLineEdit>("EDaccountPassword")->isEnabled()) << at;
    EXPECT_EQ(c.startStop, f.Find<QPushButton>("BNstartStop")->isEnabled()) << at;
    EXPECT_EQ(c.warning, !f.Find<QLabel>("Panel5")->isHidden()) << at;
    EXPECT_EQ(QString::fromLatin1(c.restartText), f.Find<QPushButton>("BNrestartService")->text())
        << at;
    EXPECT_EQ(QString::fromLatin1(c.accountText), name->text()) << at;
  }
}

TEST(GeneralSetup, FailedInstallShowsTheReasonAndKeepsNoPassword) {
  MainWindowFixture f;
  // Only where no service manager runs: nothing may be installed on this machine.
  if (f.Service().NtPlatform) GTEST_SKIP() << "a service manager runs here";
  TForm1& form = f.Open();
  f.Find<QLineEdit>("EDservicePath")->setText(QStringLiteral("/opt/spoolwatch/spoolwatcher"));
  f.Find<QLineEdit>("EDaccountName")->setText(QStringLiteral("printer"));
  f.Find<QLineEdit>("EDaccountPassword")->setText(QStringLiteral("secret"));
  form.BNinstallServiceClick();
  C_KNTService& service = f.Service();
  EXPECT_FALSE(service.ServiceInstalled);
  EXPECT_FALSE(service.LastErrorText.empty());
  EXPECT_EQ(QString::fromStdString(service.LastErrorText),
            f.Find<QStatusBar>("StatusBar1")->currentMessage());
  EXPECT_EQ("/opt/spoolwatch/spoolwatcher", service.ServiceExePath);
  EXPECT_EQ(".\\printer", service.ServiceAccount);
  EXPECT_TRUE(service.ServicePassword.empty());
  EXPECT_TRUE(f.Find<QLineEdit>("EDaccountPassword")->text().isEmpty());
  EXPECT_EQ(std::string::npos,
            ReadFileBytes(f.AppDir() / "Spoolwatcher.log").find(Utf16Le(u"secret")));

  form.BNrestartServiceClick();
  EXPECT_EQ(QStringLiteral("Starting service failed! Check access privileges"),
            f.Find<QStatusBar>("StatusBar1")->currentMessage());
  EXPECT_FALSE(service.ServiceRunning);
}

TEST(GeneralSetup, HintUnderThePointerShowsItsParagraphInTheActiveTabsHelpPanel) {
  MainWindowFixture f;
  f.Open();
  auto* help = f.Find<TKHelp>("HelpBasicSetup");
  ASSERT_NE(nullptr, help);
  EXPECT_EQ("#1", help->Paragraph());
  const QString first = help->toPlainText();
  EXPECT_FALSE(first.isEmpty());
  auto enter = [](QWidget* widget) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(widget, &event);
  };
  // Hints are routed from the start sequence on; without settings it opens the General tab.
  enter(f.Find<QLineEdit>("EDaccountName"));
  EXPECT_EQ("#1", help->Paragraph());
  ASSERT_TRUE(f.WaitForStart());

  // A control without a hint of its own takes its group's.
  enter(f.Find<QLineEdit>("EDaccountName"));
  EXPECT_EQ("#5", help->Paragraph());
  const QString service = help->toPlainText();
  EXPECT_NE(first, service);
  enter(f.Find<QSpinBox>("SEmaxCPUload"));
  EXPECT_EQ("#17", help->Paragraph());
  const QString timing = help->toPlainText();
  EXPECT_NE(service, timing);
  // No hint anywhere above the control: the panel keeps what it shows.
  enter(f.Find<QCheckBox>("CBdebug"));
  EXPECT_EQ(timing, help->toPlainText());
  // On the Main window tab nothing is routed.
  f.Find<QTabWidget>("PageControl1")->setCurrentWidget(f.Find<QWidget>("TabSheet3"));
  enter(f.Find<QLineEdit>("EDdefaultPrintFolder"));
  EXPECT_EQ(timing, help->toPlainText());
}

// The help panels are read-only and out of the keyboard's way: Tab passes them by, keys typed at
// one change nothing, a long paragraph scrolls; the help follows the keyboard's focus from
// control to control as it follows the pointer.
TEST(GeneralSetup, HelpPanelsStayOutOfTheTabOrderAndFollowTheKeyboardFocus) {
  MainWindowFixture f;
  f.WriteFiles(SettingsValues{}, 0);
  TForm1& form = f.Open();
  form.show();
  ASSERT_TRUE(f.WaitForStart());
  QApplication::setActiveWindow(&form);
  input::ClickTab(f.Find<QTabWidget>("PageControl1"), f.Find<QWidget>("TabSheet1"));
  auto* help = f.Find<TKHelp>("HelpBasicSetup");
  ASSERT_NE(nullptr, help);

  // Tab all the way round the window: the focus visits the spin box of the load limit, whose
  // paragraph the panel then shows, and never a help panel.
  f.Find<QCheckBox>("CBlogDate")->setFocus(Qt::OtherFocusReason);
  bool limitVisited = false;
  for (int press = 0; press < 80; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(nullptr, focused);
    EXPECT_EQ(nullptr, qobject_cast<TKHelp*>(focused)) << "Tab stopped in a help panel";
    if (focused == f.Find<QSpinBox>("SEmaxCPUload")) {
      limitVisited = true;
      EXPECT_EQ("#17", help->Paragraph());
    }
    if (focused->objectName() == "EDaccountName") {
      EXPECT_EQ("#5", help->Paragraph());
    }
  }
  EXPECT_TRUE(limitVisited);

  // Keys typed at the panel (after a click into it) write nothing.
  const QString shown = help->toPlainText();
  QTest::mouseClick(help->viewport(), Qt::LeftButton);
  QTest::keyClicks(help, "typed");
  QTest::keyClick(help, Qt::Key_Delete);
  EXPECT_EQ(shown, help->toPlainText());
  EXPECT_TRUE(help->isReadOnly());

  // A paragraph longer than the panel gets a scroll bar.
  QStringList lines;
  for (int i = 0; i < 200; ++i) lines << QStringLiteral(" line %1").arg(i);
  help->setPlainText(lines.join(u'\n'));
  QCoreApplication::processEvents();
  EXPECT_TRUE(help->verticalScrollBar()->isVisible());
}
