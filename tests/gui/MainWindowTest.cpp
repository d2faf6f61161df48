// The setup window's main tab on real widgets: the start sequence, scanning inside the window's
// handlers, the log view, the tray, and the display beside a running service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "Fixtures.h"
#include "KernelState.h"
#include "MainWindowFixture.h"
#include "WhenModal.h"
#include "app/Entry.h"
#include "frame/SecondStart.h"
#include "kernel/LogSink.h"
#include "platform/Lock.h"

namespace {

QString LastLine(QPlainTextEdit* view) {
  return view->document()->lastBlock().text();
}

QString FirstLine(QPlainTextEdit* view) {
  return view->document()->firstBlock().text();
}

// A log view line: "mm.dd. hh:nn  " and the text.
bool IsDisplayLine(const QString& line, const QString& text) {
  static const QRegularExpression stamp(QStringLiteral("^\\d\\d\\.\\d\\d\\. \\d\\d.\\d\\d  "));
  return stamp.match(line).hasMatch() && line.mid(14) == text;
}

QString Lines(int count, const QString& prefix) {
  QStringList lines;
  for (int i = 0; i < count; ++i) lines << prefix + QString::number(i);
  return lines.join(u'\n');
}

}  // namespace

TEST(MainWindow, FrameHasItsCaptionSizeTabsAndNoMaximizeButton) {
  MainWindowFixture f;
  TForm1& form = f.Open();
  EXPECT_EQ(QStringLiteral("Spoolwatch 4.11"), form.windowTitle());
  // 987 x 717 where the screen has room for it, never larger than the screen; resizable by its
  // edges down to 800 x 600.
  const QSize room = form.screen()->availableGeometry().size();
  EXPECT_EQ(QSize(987, 717).boundedTo(room).expandedTo(QSize(800, 600)), form.size());
  EXPECT_EQ(QSize(800, 600), form.minimumSize());
  EXPECT_GT(form.maximumWidth(), 987);
  EXPECT_GT(form.maximumHeight(), 717);
  // Closing and minimizing both keep the program running (see the tray test).
  EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  auto* tabs = f.Find<QTabWidget>("PageControl1");
  ASSERT_NE(nullptr, tabs);
  const char* pages[] = {"TabSheet1", "TabSheet2", "TabSheet4", "TabSheet3"};
  const char* captions[] = {"General setup", "Print channel settings",
                            "Print channel bitmap page layout settings (optional)", "Main window"};
  ASSERT_EQ(4, tabs->count());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(QString::fromLatin1(pages[i]), tabs->widget(i)->objectName());
    EXPECT_EQ(QString::fromLatin1(captions[i]), tabs->tabText(i));
  }
  EXPECT_EQ(f.Find<QWidget>("TabSheet3"), tabs->currentWidget());
  EXPECT_EQ(&form, f.Kernel().Window());
  EXPECT_TRUE(f.Find<QLabel>("LBquit")->isHidden());
  EXPECT_TRUE(f.Find<QLabel>("OEMlogo")->isHidden());
  EXPECT_FALSE(f.Find<QPushButton>("BNrestartService2")->isEnabled());
  EXPECT_EQ(QStringLiteral("Start scanning"), f.Find<QPushButton>("BNstartStop")->text());
  EXPECT_FALSE(f.Find<QCheckBox>("CBminimize")->isChecked());
  EXPECT_FALSE(Find<QSystemTrayIcon>(&form, "TBNArea")->isVisible());
  EXPECT_EQ(QSize(281, 150), f.Find<QLabel>("Image1")->size());
}

TEST(MainWindow, StartWithChannelsScansAndKeepsTheUserOnTheMainTabUntilStopped) {
  MainWindowFixture f;
  f.WriteFiles(SettingsValues{}, 1);
  TForm1& form = f.Open();
  auto* tabs = f.Find<QTabWidget>("PageControl1");
  auto* panel = f.Find<QLabel>("Panel");
  auto* startStop = f.Find<QPushButton>("BNstartStop");
  auto* quit = f.Find<QPushButton>("BNquit");
  auto* view = f.Find<QPlainTextEdit>("Quittungen");
  QWidget* mainTab = f.Find<QWidget>("TabSheet3");

  auto expectScanning = [&] {
    EXPECT_EQ(QStringLiteral("Spoolwatch is running as desktop application"), panel->text());
    EXPECT_EQ(QColor(0x15, 0xC8, 0x6F), panel->palette().color(QPalette::Window));
    EXPECT_EQ(QStringLiteral("Stop scanning"), startStop->text());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(QString(), tabs->tabText(i)) << i;
    EXPECT_EQ(QStringLiteral("Main window"), tabs->tabText(3));
    EXPECT_FALSE(quit->isEnabled());
    EXPECT_FALSE(f.Find<QLabel>("LBquit")->isHidden());
    EXPECT_FALSE(tabs->isTabEnabled(1));
    // Another tab cannot be reached while the loop runs.
    tabs->setCurrentIndex(0);
    EXPECT_EQ(mainTab, tabs->currentWidget());
    EXPECT_TRUE(IsDisplayLine(
        LastLine(view),
        QStringLiteral("Print channel scanning started, waiting for new print files now ...")))
        << LastLine(view).toStdString();
  };
  auto expectInactive = [&] {
    EXPECT_EQ(QStringLiteral("Spoolwatch is inactive"), panel->text());
    EXPECT_EQ(QColor(0xFF, 0x6F, 0x55), panel->palette().color(QPalette::Window));
    EXPECT_EQ(QStringLiteral("Start scanning"), startStop->text());
    EXPECT_EQ(QStringLiteral("General setup"), tabs->tabText(0));
    EXPECT_EQ(QStringLiteral("Print channel settings"), tabs->tabText(1));
    EXPECT_TRUE(quit->isEnabled());
    EXPECT_TRUE(f.Find<QLabel>("LBquit")->isHidden());
    EXPECT_TRUE(tabs->isTabEnabled(1));
    EXPECT_EQ(QStringLiteral("Print channel scanning stopped"),
              f.Find<QStatusBar>("StatusBar1")->currentMessage());
    EXPECT_TRUE(IsDisplayLine(LastLine(view), QStringLiteral("Print channel scanning stopped")));
  };

  // The start sequence starts the loop one second after the window was created.
  int scans = 0;
  ASSERT_TRUE(WhileScanning(f, [&] {
    ++scans;
    expectScanning();
  }));
  EXPECT_EQ(1, scans);
  expectInactive();
  // The log file's earlier content was loaded into the view before the new lines.
  EXPECT_EQ(QStringLiteral("Spoolwatch Log-File - Do NOT edit!"), FirstLine(view));

  // Stopping left the window to the user: "Start scanning" runs the loop again.
  ASSERT_TRUE(WhileScanning(
      f, [&] { expectScanning(); }, [&] { startStop->click(); }));
  expectInactive();
  EXPECT_EQ(&form, f.Kernel().Window());
  // The desktop instance writes its messages into the log file too.
  std::string log = ReadFileBytes(f.AppDir() / "Spoolwatcher.log");
  EXPECT_NE(std::string::npos, log.find(Utf16Le(u"Print channel scanning stopped")));
}

// An exception that escapes the scanning loop is shown and leaves the window working; it never
// ends the process. The fault is injected by the message sink, wrapping the real one: it throws
// on the loop's first line, outside any one channel's scan.
TEST(MainWindow, ExceptionEscapingTheLoopIsShownAndTheWindowStays) {
  MainWindowFixture f;
  f.WriteFiles(SettingsValues{}, 1);
  const LogCallbackFn real = MakeLogCallback(f.Kernel());
  bool thrown = false;
  f.Kernel().SetLogCallback([&thrown, real](const std::u16string& text, int32_t replaceLast) {
    if (!thrown && text.starts_with(u"Print channel scanning started")) {
      thrown = true;
      throw std::runtime_error("injected failure");
    }
    real(text, replaceLast);
  });
  const QString expected =
      QStringLiteral("ERROR Print channel scanning ended by an unexpected error: injected failure");
  QString shown;
  WhenModal<QMessageBox>([&shown](QMessageBox* box) {
    shown = box->text();
    box->accept();
  });
  TForm1& form = f.Open();
  ASSERT_TRUE(f.WaitForStart());
  EXPECT_TRUE(thrown);
  EXPECT_EQ(expected, shown);
  EXPECT_FALSE(f.Kernel().ScanningActive());
  EXPECT_TRUE(IsDisplayLine(LastLine(f.Find<QPlainTextEdit>("Quittungen")), expected));
  EXPECT_NE(
      std::string::npos,
      ReadFileBytes(f.AppDir() / "Spoolwatcher.log").find(Utf16Le(expected.toStdU16String())));
  // The window goes on: "Start scanning" runs the loop again.
  auto* startStop = f.Find<QPushButton>("BNstartStop");
  EXPECT_EQ(QStringLiteral("Start scanning"), startStop->text());
  ASSERT_TRUE(WhileScanning(
      f, [&] { EXPECT_TRUE(f.Kernel().ScanningActive()); }, [&] { startStop->click(); }));
  EXPECT_EQ(&form, f.Kernel().Window());
}

TEST(MainWindow, QuitRequestsAreDroppedWhileTheLoopPumpsTheWindow) {
  MainWindowFixture f;
  f.WriteFiles(SettingsValues{}, 1);
  f.Open();
  QEventLoop outer;
  bool posted = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!posted && f.Kernel().ScanningActive()) {
      posted = true;
      QCoreApplication::postEvent(qApp, std::make_unique<QEvent>(QEvent::Quit).release());
      // Queued behind the quit request: stop once it has been handled.
      QMetaObject::invokeMethod(
          qApp, [&] { f.Find<QPushButton>("BNstartStop")->click(); }, Qt::QueuedConnection);
    } else if (posted && !f.Kernel().ScanningActive()) {
      outer.exit(42);
    }
  });
  poll.start();
  QTimer::singleShot(30000, &outer, [&] { outer.exit(-7); });
  // The start sequence runs inside this loop; a quit request that got through would end it with 0.
  EXPECT_EQ(42, outer.exec());
  EXPECT_TRUE(posted);
}

TEST(MainWindow, StartWithoutSettingsFileShowsTheGeneralSetupTab) {
  MainWindowFixture f;
  f.Open();
  ASSERT_TRUE(f.WaitForStart());
  EXPECT_EQ(f.Find<QWidget>("TabSheet1"), f.Find<QTabWidget>("PageControl1")->currentWidget());
  EXPECT_FALSE(f.Kernel().ScanningActive());
  // Nothing was written back: there were no settings to keep.
  EXPECT_FALSE(std::filesystem::exists(f.IniPath()));
  QString view = f.Find<QPlainTextEdit>("Quittungen")->toPlainText();
  EXPECT_TRUE(view.contains(QStringLiteral("ERROR Ini-file not found: ")));
  // The service group shows the executable's path and is usable only with a service manager.
  EXPECT_EQ(QString::fromStdString(f.Service().ServiceExePath),
            f.Find<QLineEdit>("EDservicePath")->text());
  EXPECT_EQ(f.Service().NtPlatform, f.Find<QWidget>("Panel3")->isEnabled());
}

TEST(MainWindow, LogViewKeepsAtMost1001LinesAndReplacesTheLastLineWithoutTrimming) {
  MainWindowFixture f;
  TForm1& form = f.Open();
  auto* view = f.Find<QPlainTextEdit>("Quittungen");
  auto* status = f.Find<QStatusBar>("StatusBar1");
  C_Kernel& kernel = f.Kernel();

  view->setPlainText(Lines(1001, QStringLiteral("old ")));
  ASSERT_EQ(1001, form.LogViewLineCount());
  kernel.Report(u"next");
  EXPECT_EQ(1001, form.LogViewLineCount());
  EXPECT_EQ(QStringLiteral("old 1"), FirstLine(view));
  EXPECT_TRUE(IsDisplayLine(LastLine(view), QStringLiteral("next")));
  EXPECT_EQ(QStringLiteral("next"), status->currentMessage());

  kernel.Report(u"replaced", 1);
  EXPECT_EQ(1001, form.LogViewLineCount());
  EXPECT_EQ(QStringLiteral("old 1"), FirstLine(view));
  EXPECT_TRUE(IsDisplayLine(LastLine(view), QStringLiteral("replaced")));
  EXPECT_EQ(QStringLiteral("old 1000"), view->document()->lastBlock().previous().text());

  // A view made longer by a reload from the log file is not trimmed by a replacing line.
  view->setPlainText(Lines(1005, QStringLiteral("reload ")));
  kernel.Report(u"again", 1);
  EXPECT_EQ(1005, form.LogViewLineCount());
  EXPECT_EQ(QStringLiteral("reload 0"), FirstLine(view));

  // One character goes without time prefix; an empty message changes nothing at all.
  kernel.Report(u"A");
  EXPECT_EQ(QStringLiteral("A"), LastLine(view));
  kernel.Report(u"");
  EXPECT_EQ(QStringLiteral("A"), LastLine(view));
  EXPECT_EQ(QStringLiteral("A"), status->currentMessage());
  // The ordinary message took one line off the reloaded view's top, no more.
  EXPECT_EQ(1005, form.LogViewLineCount());
  EXPECT_EQ(QStringLiteral("reload 1"), FirstLine(view));

  // Replacing the only line of a view leaves that one line.
  view->clear();
  kernel.Report(u"first");
  kernel.Report(u"second", 1);
  EXPECT_EQ(1, form.LogViewLineCount());
  EXPECT_TRUE(IsDisplayLine(LastLine(view), QStringLiteral("second")));
}

TEST(MainWindow, StartMinimizedHidesIntoTheTrayAndALeftClickBringsItBack) {
  MainWindowFixture f;
  SettingsValues values;
  values.StartMinimized = true;
  f.WriteFiles(values, 0);
  TForm1& form = f.Open();
  // The offscreen platform has no system tray; the desktop's tray is what is stood in for here.
  form.TrayAvailable = [] { return true; };
  form.show();
  ASSERT_TRUE(f.WaitForStart());
  EXPECT_TRUE(f.Find<QCheckBox>("CBminimize")->isChecked());
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(Find<QSystemTrayIcon>(&form, "TBNArea")->isVisible());
  EXPECT_EQ(QStringLiteral("Spoolwatch Main Window\nSpoolwatch is inactive"),
            Find<QSystemTrayIcon>(&form, "TBNArea")->toolTip());

  // Only the left click acts.
  emit Find<QSystemTrayIcon>(&form, "TBNArea")->activated(QSystemTrayIcon::Context);
  EXPECT_FALSE(form.isVisible());
  emit Find<QSystemTrayIcon>(&form, "TBNArea")->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(Find<QSystemTrayIcon>(&form, "TBNArea")->isVisible());

  f.Find<QPushButton>("BNminimize")->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(Find<QSystemTrayIcon>(&form, "TBNArea")->isVisible());

  // Minimized and restored by the window manager, then to the tray and back: every time the
  // window comes back as a normal window.
  for (int round = 0; round < 3; ++round) {
    emit Find<QSystemTrayIcon>(&form, "TBNArea")->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(form.isVisible()) << round;
    form.setWindowState(Qt::WindowMinimized);
    form.setWindowState(Qt::WindowNoState);
    QTest::mouseClick(f.Find<QPushButton>("BNminimize"), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible()) << round;
    EXPECT_TRUE(Find<QSystemTrayIcon>(&form, "TBNArea")->isVisible()) << round;
    emit Find<QSystemTrayIcon>(&form, "TBNArea")->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(form.isVisible()) << round;
    EXPECT_FALSE(form.isMinimized()) << round;
    EXPECT_FALSE(Find<QSystemTrayIcon>(&form, "TBNArea")->isVisible()) << round;
  }
  // The window manager's close button sends the window to the tray; the program goes on.
  EXPECT_FALSE(form.close());
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(Find<QSystemTrayIcon>(&form, "TBNArea")->isVisible());
}

// The tray icon's menu, opened and clicked with the mouse: it shows the window, starts and stops
// scanning as the main tab's button does, and quits only when "Quit application" may; the tooltip
// tells the state of a window hidden in the tray.
TEST(MainWindow, TrayMenuShowsStartsStopsAndQuitsAsTheMainTabDoes) {
  MainWindowFixture f;
  f.WriteFiles(SettingsValues{}, 1);
  f.Service().ServiceInstalled = true;  // no scanning by itself
  TForm1& form = f.Open();
  form.TrayAvailable = [] { return true; };
  form.show();
  ASSERT_TRUE(f.WaitForStart());
  QTest::mouseClick(f.Find<QPushButton>("BNminimize"), Qt::LeftButton);
  ASSERT_FALSE(form.isVisible());
  QMenu* menu = Find<QSystemTrayIcon>(&form, "TBNArea")->contextMenu();
  ASSERT_NE(nullptr, menu);
  const auto click = [menu](const QString& text) {
    menu->popup(QPoint(0, 0));
    for (QAction* action : menu->actions()) {
      if (action->text() != text) continue;
      if (!action->isEnabled()) return false;
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      return true;
    }
    ADD_FAILURE() << "no menu entry " << text.toStdString();
    return false;
  };
  const auto entries = [menu] {
    QStringList texts;
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) texts << action->text() + (action->isEnabled() ? "" : " (off)");
    return texts;
  };
  EXPECT_EQ(QStringList({"S&how window", "&Start scanning", "&Quit application"}), entries());

  // Scanning, started from the menu while hidden: the tooltip and the menu follow.
  ASSERT_TRUE(WhileScanning(
      f,
      [&] {
        EXPECT_TRUE(Find<QSystemTrayIcon>(&form, "TBNArea")
                        ->toolTip()
                        .endsWith("Spoolwatch is running as desktop application"))
            << Find<QSystemTrayIcon>(&form, "TBNArea")->toolTip().toStdString();
        EXPECT_EQ(QStringList({"S&how window", "&Stop scanning", "&Quit application (off)"}),
                  entries());
        EXPECT_FALSE(click(QStringLiteral("&Quit application")));
        EXPECT_TRUE(click(QStringLiteral("&Stop scanning")));
        EXPECT_TRUE(f.Kernel().StopRequested());
      },
      [&] { EXPECT_TRUE(click(QStringLiteral("&Start scanning"))); }));
  EXPECT_FALSE(f.Kernel().ScanningActive());
  EXPECT_EQ(QStringLiteral("Spoolwatch Main Window\nSpoolwatch is inactive"),
            Find<QSystemTrayIcon>(&form, "TBNArea")->toolTip());
  EXPECT_FALSE(form.isVisible());

  EXPECT_TRUE(click(QStringLiteral("S&how window")));
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(Find<QSystemTrayIcon>(&form, "TBNArea")->isVisible());
}

// ERROR lines stand out in the log view, appended by the kernel or loaded from the log file; a
// line that only mentions the word does not.
TEST(MainWindow, ErrorLinesStandOutInTheLogView) {
  MainWindowFixture f;
  f.Open();
  auto* view = f.Find<QPlainTextEdit>("Quittungen");
  const auto marked = [view](const QTextBlock& block) {
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
      if (range.start == 0 && range.length == block.length() - 1 &&
          range.format.fontWeight() == QFont::Bold &&
          range.format.foreground().color() != view->palette().color(QPalette::Text))
        return true;
    return false;
  };
  view->setPlainText(
      QStringLiteral("12.14. 05.30   ERROR from the file\n"
                     "12.14. 05.31   the file mentions an ERROR\n"
                     "ERROR without stamp"));
  f.Kernel().Report(u"ERROR reported now");
  f.Kernel().Report(u"Print channel scanning stopped");
  std::vector<bool> shown;
  for (QTextBlock block = view->document()->firstBlock(); block.isValid(); block = block.next())
    shown.push_back(marked(block));
  EXPECT_EQ(std::vector<bool>({true, false, true, true, false}), shown);
}

// A second start of the desktop role while the window hides in the tray brings it back instead of
// ending unnoticed.
TEST(MainWindow, SecondStartBringsTheHiddenWindowBack) {
  MainWindowFixture f;
  f.WriteFiles(SettingsValues{}, 0);
  TForm1& form = f.Open();
  form.TrayAvailable = [] { return true; };
  form.show();
  ASSERT_TRUE(f.WaitForStart());
  const std::string name = "Spoolwatcher.TEST.show." + std::to_string(getpid());
  auto held = platform::Lock::Named(name);
  ASSERT_TRUE(held && *held);
  ShowOnSecondStart(form, **held);
  for (int round = 0; round < 2; ++round) {
    QTest::mouseClick(f.Find<QPushButton>("BNminimize"), Qt::LeftButton);
    ASSERT_FALSE(form.isVisible());
    bool ran = false;
    EXPECT_FALSE(DesktopMain(name, [&](platform::Lock&) { ran = true; }).value());
    EXPECT_FALSE(ran);
    EXPECT_TRUE(WaitFor([&] { return form.isVisible(); }, 5000)) << round;
    EXPECT_FALSE(Find<QSystemTrayIcon>(&form, "TBNArea")->isVisible()) << round;
  }
}

TEST(MainWindow, WithoutASystemTrayMinimizingKeepsTheTaskBarButton) {
  MainWindowFixture f;
  SettingsValues values;
  values.StartMinimized = true;
  f.WriteFiles(values, 0);
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this desktop has a tray";
  TForm1& form = f.Open();
  form.show();
  ASSERT_TRUE(f.WaitForStart());
  // A hidden window without a tray icon could never come back.
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.isMinimized());
  EXPECT_FALSE(Find<QSystemTrayIcon>(&form, "TBNArea")->isVisible());
}

TEST(MainWindow, BesideARunningServiceTheWindowNotesItAndMirrorsTheServiceLog) {
  MainWindowFixture f;
  f.WriteFiles(SettingsValues{}, 1);
  C_KNTService& service = f.Service();
  service.NtPlatform = true;
  service.AdminRights = true;
  service.ServiceInstalled = true;
  service.ServiceRunning = true;
  f.Kernel().SetServiceSetupMode(true);
  TForm1& form = f.Open();

  QString title, text;
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      text = box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  closer.start();
  ASSERT_TRUE(f.WaitForStart());
  closer.stop();
  EXPECT_EQ(QStringLiteral("Please note..."), title);
  EXPECT_EQ(QStringLiteral("Spoolwatch is already running as system service on this computer - "
                           "You may change settings here. Restart the service to import new "
                           "settings !"),
            text);
  EXPECT_FALSE(f.Kernel().ScanningActive());

  auto* panel = f.Find<QLabel>("Panel");
  EXPECT_EQ(QStringLiteral("Spoolwatch is running as system service"), panel->text());
  EXPECT_EQ(QColor(0x00, 0x98, 0xE1), panel->palette().color(QPalette::Window));
  EXPECT_FALSE(f.Find<QPushButton>("BNstartStop")->isEnabled());
  EXPECT_FALSE(f.Find<QPushButton>("BNremoveService")->isEnabled());
  EXPECT_TRUE(f.Find<QPushButton>("BNquit")->isEnabled());
  EXPECT_EQ(QStringLiteral("&Stop Spoolwatch service"),
            f.Find<QPushButton>("BNrestartService2")->text());
  auto* view = f.Find<QPlainTextEdit>("Quittungen");
  EXPECT_EQ(QColor(0x00, 0x00, 0xFF), view->palette().color(QPalette::Text));
  EXPECT_TRUE(Find<QTimer>(&form, "TimerLogCheck")->isActive());

  // The service writes the log; the view follows the file.
  const std::filesystem::path logPath = f.AppDir() / "Spoolwatcher.log";
  ASSERT_TRUE(WaitFor([&] { return !form.LogFileAge.empty(); }));
  const auto reloaded = std::filesystem::last_write_time(logPath);
  {
    C_KLog serviceLog(logPath.string());
    serviceLog.WriteLine(std::u16string_view(u"line from the service"));
  }
  // Written a millisecond after the last reload: the same two-second file age.
  std::filesystem::last_write_time(logPath, reloaded + std::chrono::milliseconds(1));
  ASSERT_TRUE(WaitFor([&] {
    return LastLine(view).endsWith(QStringLiteral("line from the service"));
  })) << LastLine(view).toStdString();
  // The desktop instance itself wrote nothing into the service's log after its window opened.
  EXPECT_EQ(std::string::npos, ReadFileBytes(logPath).find(Utf16Le(u"System Check")));
}

TEST(MainWindow, NoServiceIsStartedWhileTheWindowScans) {
  MainWindowFixture f;
  f.WriteFiles(SettingsValues{}, 1);
  C_KNTService& service = f.Service();
  service.NtPlatform = true;
  service.AdminRights = true;
  // Installed and stopped: the window does not scan by itself, but may start scanning.
  service.ServiceInstalled = true;
  TForm1& form = f.Open();
  form.show();
  ASSERT_TRUE(f.WaitForStart());
  auto* mainStart = f.Find<QPushButton>("BNrestartService2");
  auto* groupStart = f.Find<QPushButton>("BNrestartService");
  EXPECT_TRUE(mainStart->isEnabled());
  EXPECT_EQ(QStringLiteral("&Start Spoolwatch service"), mainStart->text());

  bool mainStartEnabled = true;
  bool groupStartEnabled = true;
  QString statusAfterClick;
  ASSERT_TRUE(WhileScanning(
      f,
      [&] {
        mainStartEnabled = mainStart->isEnabled();
        groupStartEnabled = groupStart->isEnabled();
        Find<QStatusBar>(&form, "StatusBar1")->clearMessage();
        QTest::mouseClick(mainStart, Qt::LeftButton);
        statusAfterClick = Find<QStatusBar>(&form, "StatusBar1")->currentMessage();
      },
      [&] { QTest::mouseClick(f.Find<QPushButton>("BNstartStop"), Qt::LeftButton); }));
  EXPECT_FALSE(mainStartEnabled);
  EXPECT_FALSE(groupStartEnabled);
  EXPECT_EQ(statusAfterClick, QString()) << "the click started nothing";
  EXPECT_FALSE(service.ServiceRunning);
  // Scanning stopped: the service may be started again.
  EXPECT_TRUE(mainStart->isEnabled());
}

TEST(MainWindow, CpuBarGreysWhileAFolderIsHandledAndOtherwiseComparesWithTheLimit) {
  MainWindowFixture f;
  TForm1& form = f.Open();
  ASSERT_TRUE(f.WaitForStart());
  f.Find<QTabWidget>("PageControl1")->setCurrentWidget(f.Find<QWidget>("TabSheet3"));
  auto* bar = f.Find<QProgressBar>("CPUbar1");
  auto colour = [&] { return bar->palette().color(QPalette::Highlight); };
  const QColor grey(0x80, 0x80, 0x80), green(0x22, 0xB3, 0x6A), red(0xFF, 0x80, 0x80);

  StateOf(f.Kernel()).FolderScanIdle = false;
  ASSERT_TRUE(WaitFor([&] { return colour() == grey; }));
  StateOf(f.Kernel()).FolderScanIdle = true;
  ASSERT_TRUE(WaitFor([&] { return colour() != grey; }));
  // The limit on the General setup tab counts at once, before any save.
  for (int limit : {10, 100}) {
    f.Find<QSpinBox>("SEmaxCPUload")->setValue(limit);
    form.TimerCheckChangesTimer();
    EXPECT_EQ(f.Kernel().LastCpuLoad(), bar->value());
    EXPECT_EQ(f.Kernel().LastCpuLoad() < limit ? green : red, colour()) << limit;
  }
  // The folder scan greys the bar through the kernel's link.
  f.Kernel().Window()->SetCpuGaugeGrey();
  EXPECT_EQ(grey, colour());
}

TEST(MainWindow, CustomerLogoInTheCurrentDirectoryIsShown) {
  TempDir here;
  QImage logo(40, 20, QImage::Format_RGB32);
  logo.fill(Qt::red);
  ASSERT_TRUE(logo.save(QString::fromStdString((here / "OEMlogo.bmp").string()), "BMP"));
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(here.Path());
  MainWindowFixture f;
  f.Open();
  bool started = f.WaitForStart();
  std::filesystem::current_path(previous);
  ASSERT_TRUE(started);
  auto* shown = f.Find<QLabel>("OEMlogo");
  EXPECT_FALSE(shown->isHidden());
  EXPECT_EQ(275, shown->width());
  EXPECT_FALSE(shown->pixmap().isNull());
}
