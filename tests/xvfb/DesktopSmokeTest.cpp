// The desktop program on a real X server with a window manager (see run-under-xvfb.sh): the
// entry starts it with no files at all; a first channel is created through the window with mouse
// and keyboard, a channel added in the shell meanwhile shows and survives the window's save, a
// file dropped into the first channel's folder prints on the private CUPS daemon, and every text
// on the four tabs fits its control. Each tab is kept as a screenshot in $SMOKE_SCREENS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ClippedTexts.h"
#include "FindControl.h"
#include "InputSupport.h"
#include "TempDir.h"
#include "TestSpooler.h"
#include "app/Entry.h"
#include "app/Shell.h"
#include "frame/TForm1.h"
#include "kernel/Kernel.h"
#include "tabpagelayout/Tabpagelayout.h"
#include "tabprinters/Tabprinters.h"
#include "window/SetupWindowMain.h"

namespace fs = std::filesystem;

namespace {

constexpr char kDropped[] = "\x1b%-12345X@PJL smoke test\r\nprinted through the window\r\n";

// What the driver saw, checked by the test once the program has ended.
struct Seen {
  bool started = false;
  bool managedByWindowManager = false;
  QString firstPage;
  int channelsAfterCreate = 0;
  QString channelFolder;
  std::vector<std::string> clipped;
  std::vector<std::string> screenshots;
  bool printed = false;
  std::string printedBytes;
  bool droppedFileGone = false;
  bool scanningStopped = false;
  bool limitRaised = false;
  bool shellAdded = false;
  bool shellChannelShown = false;
  QSize smallWindow;
};

Seen* seen = nullptr;
fs::path home;

TForm1* Form() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* form = qobject_cast<TForm1*>(widget)) return form;
  }
  return nullptr;
}

bool Wait(const std::function<bool()>& condition, int ms) {
  QDeadlineTimer deadline(ms);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(20);
  }
  return true;
}

// The page's texts that do not fit and its controls out of reach, and a screenshot of the window as
// the X server shows it.
void LookAt(TForm1& form, QWidget* page, const char* name) {
  QTest::qWait(300);  // painted
  for (const std::string& cut : clipping::ClippedTexts(page))
    seen->clipped.push_back(std::string(name) + ": " + cut);
  for (const std::string& outside : clipping::OutsideThePage(page))
    seen->clipped.push_back(std::string(name) + " outside: " + outside);
  for (const std::string& cut :
       clipping::ClippedTexts(Find<QTabWidget>(&form, "PageControl1")->tabBar()))
    seen->clipped.push_back(std::string(name) + " tabs: " + cut);
  const QString folder = qEnvironmentVariable("SMOKE_SCREENS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  const QRect frame = form.frameGeometry();
  const QPixmap shot =
      form.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  const QString file = folder + QStringLiteral("/%1.png").arg(QLatin1String(name));
  if (shot.save(file)) seen->screenshots.push_back(file.toStdString());
}

void Click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton);
}

// Runs inside the scanning loop (its pumping dispatches this timer): drops the file, waits for
// the spooler to take it and the file to go without ever blocking the loop (the scan that deletes
// the file may itself be what dispatched the timer), then asks the loop to stop.
void WhileScanning(TForm1& form, Tabprinters& tab, std::size_t jobsBefore) {
  const fs::path folder = fs::path(tab.EDsourceFolder->text().toStdString());
  std::ofstream(folder / "smoke.prn", std::ios::binary) << kDropped;
  auto poll = std::make_shared<QTimer>();
  auto deadline = std::make_shared<QDeadlineTimer>(90000);
  QObject::connect(poll.get(), &QTimer::timeout, &form,
                   [&form, folder, jobsBefore, poll, deadline] {
                     if (!seen->printed) {
                       const auto jobs = testspooler::CapturedJobs("raw");
                       if (jobs.size() > jobsBefore) {
                         seen->printed = true;
                         seen->printedBytes = jobs.back().data;
                       }
                     }
                     // Deleted after printing; then "Stop scanning".
                     seen->droppedFileGone = !fs::exists(folder / "smoke.prn");
                     if (!(seen->printed && seen->droppedFileGone) && !deadline->hasExpired())
                       return;
                     poll->stop();
                     QTest::mouseClick(Find<QPushButton>(&form, "BNstartStop"), Qt::LeftButton);
                   });
  poll->start(200);
}

void Drive() {
  TForm1* found = nullptr;
  if (!Wait([&] { return (found = Form()) != nullptr; }, 10000)) {
    QCoreApplication::exit(1);
    return;
  }
  TForm1& form = *found;
  // The start sequence has run and the window manager shows the window.
  seen->started = Wait(
      [&] {
        return !Find<QTimer>(&form, "TimerStart")->isActive() && form.windowHandle() &&
               form.windowHandle()->isExposed();
      },
      20000);
  QTest::qWait(500);
  seen->managedByWindowManager = form.frameGeometry() != form.geometry();
  seen->firstPage = Find<QTabWidget>(&form, "PageControl1")->currentWidget()->objectName();
  LookAt(form, Find<QWidget>(&form, "TabSheet1"), "1-general-setup");

  // A first channel: the channel page, "Create new channel", the printer typed, saved.
  input::ClickTab(Find<QTabWidget>(&form, "PageControl1"), Find<QWidget>(&form, "TabSheet2"));
  Tabprinters& tab = *Find<Tabprinters>(&form, "Tabprinters");
  Click(tab.BNcreateNewChannel);
  seen->channelsAfterCreate = tab.PCMatrix2->rowCount();
  seen->channelFolder = tab.EDsourceFolder->text();
  QLineEdit* printer = tab.CBprinters->lineEdit();
  input::Retype(printer, QStringLiteral("raw"));
  QTest::keyClick(printer, Qt::Key_Return);
  if (Wait([&] { return tab.BNoverwriteChannel->isEnabled(); }, 5000))
    Click(tab.BNoverwriteChannel);

  // A channel added in the shell while the window is open shows in the grid and survives the
  // window's next save.
  const fs::path shellFolder = home / "FromShell";
  fs::create_directories(shellFolder);
  std::ostringstream out;
  std::ostringstream err;
  seen->shellAdded = RunShell({"--app-dir", fs::current_path().string(), "channel", "add",
                               "--folder", shellFolder.string(), "--printer", "raw"},
                              out, err, "SpoolwatchSmoke.shell." + std::to_string(getpid())) == 0;
  seen->shellChannelShown = Wait([&] { return tab.PCMatrix2->rowCount() == 2; }, 10000);
  input::Retype(tab.SEfreq, QStringLiteral("2"));
  if (Wait([&] { return tab.BNoverwriteChannel->isEnabled(); }, 5000))
    Click(tab.BNoverwriteChannel);
  LookAt(form, Find<QWidget>(&form, "TabSheet2"), "2-print-channel");
  input::ClickTab(Find<QTabWidget>(&form, "PageControl1"), Find<QWidget>(&form, "TabSheet4"));
  LookAt(form, Find<QWidget>(&form, "TabSheet4"), "3-page-layout");
  input::ClickTab(Find<QTabWidget>(&form, "PageControl1"), Find<QWidget>(&form, "TabSheet3"));
  LookAt(form, Find<QWidget>(&form, "TabSheet3"), "4-main-window");

  // The same four tabs in a window made as small as an 800 x 600 screen allows: the tabs scroll.
  form.resize(800, 600);
  Wait([&] { return form.size() == QSize(800, 600); }, 5000);
  seen->smallWindow = form.size();
  const std::pair<QWidget*, const char*> small[] = {
      {Find<QWidget>(&form, "TabSheet1"), "5-general-setup-800x600"},
      {Find<QWidget>(&form, "TabSheet2"), "6-print-channel-800x600"},
      {Find<QWidget>(&form, "TabSheet4"), "7-page-layout-800x600"},
      {Find<QWidget>(&form, "TabSheet3"), "8-main-window-800x600"}};
  for (const auto& [page, name] : small) {
    input::ClickTab(Find<QTabWidget>(&form, "PageControl1"), page);
    LookAt(form, page, name);
  }

  // This machine may be busy with other work: the load limit (at most 100 in the window) would
  // hold the passes back. Scanning reads the settings file first.
  const fs::path ini = fs::current_path() / "Spoolwatcher.ini";
  std::string settings;
  {
    std::ifstream in(ini, std::ios::binary);
    settings.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string::size_type at = settings.find("MaxCPUload=100");
  seen->limitRaised = at != std::string::npos;
  if (seen->limitRaised) {
    settings.replace(at, 14, "MaxCPUload=101");
    std::ofstream(ini, std::ios::binary) << settings;
  }

  // Scanning runs inside the click on "Start scanning" until "Stop scanning" ends it.
  const std::size_t jobsBefore = testspooler::CapturedJobs("raw").size();
  QTimer::singleShot(1000, &form,
                     [&form, &tab, jobsBefore] { WhileScanning(form, tab, jobsBefore); });
  Click(Find<QPushButton>(&form, "BNstartStop"));
  seen->scanningStopped =
      Wait([&] { return Find<QPushButton>(&form, "BNquit")->isEnabled(); }, 10000);
  Click(Find<QPushButton>(&form, "BNquit"));
}

}  // namespace

TEST(DesktopOnX, FirstChannelMadeThroughTheWindowPrintsADroppedFile) {
  ASSERT_TRUE(testspooler::Ready());
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through run-under-xvfb.sh";
  TempDir app;
  TempDir homeFolder;
  home = homeFolder.Path();
  setenv("HOME", home.c_str(), 1);
  const fs::path before = fs::current_path();
  fs::current_path(app.Path());  // the application directory of a desktop start
  Seen result;
  seen = &result;
  // The driver starts with the program's event loop.
  qAddPreRoutine([] { QTimer::singleShot(0, [] { Drive(); }); });
  // A watchdog: whatever hangs, the program ends.
  qAddPreRoutine([] {
    QTimer::singleShot(240000, [] {
      ADD_FAILURE() << "the program did not end in time";
      QCoreApplication::exit(1);
    });
  });

  EntryOptions options;
  options.lockName = "SpoolwatchSmoke." + std::to_string(getpid());
  options.runWindow = [](C_Kernel& kernel, C_KNTService& service, platform::Lock& desktopLock) {
    return RunSetupWindow(kernel, service, desktopLock);
  };
  RunEntry(options);
  fs::current_path(before);
  seen = nullptr;

  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.limitRaised) << "the window wrote no CPU limit";
  EXPECT_TRUE(result.managedByWindowManager) << "no window manager frame";
  EXPECT_EQ(result.firstPage, "TabSheet1") << "no settings file: General setup first";
  EXPECT_EQ(result.channelsAfterCreate, 1);
  EXPECT_EQ(result.channelFolder.toStdString(), (home / "SpoolwatchFiles").string());
  EXPECT_TRUE(result.printed) << "no job reached the raw queue";
  EXPECT_EQ(result.printedBytes, kDropped);
  EXPECT_TRUE(result.droppedFileGone) << [&] {
    std::ifstream in(app.Path() / "Spoolwatcher.log", std::ios::binary);
    return "the log:\n" + std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_TRUE(result.scanningStopped);
  EXPECT_EQ(result.clipped, std::vector<std::string>{}) << "texts cut by their controls";
  EXPECT_EQ(result.screenshots.size(), qEnvironmentVariableIsEmpty("SMOKE_SCREENS") ? 0u : 8u);
  EXPECT_EQ(result.smallWindow, QSize(800, 600));
  EXPECT_TRUE(result.shellAdded);
  EXPECT_TRUE(result.shellChannelShown) << "the shell's channel never appeared in the grid";
  // The channel and settings files the window wrote, with the shell's channel kept.
  C_Kernel reader(app.AppDirectory());
  EXPECT_EQ(reader.ReadSettings(false), 1);
  ASSERT_EQ(reader.ChannelCount(), 2);
  EXPECT_EQ(reader.ChannelTable()[0].PrinterName.Get(), u"raw");
  EXPECT_EQ(reader.ChannelTable()[0].ScanInterval.Get(), 2);
  EXPECT_EQ(reader.ChannelTable()[1].InputFolder.Get(), (home / "FromShell").u16string());
}
