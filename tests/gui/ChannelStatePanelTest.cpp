// Each channel's state at a glance on the main tab, on real widgets, files and a private CUPS
// daemon: what waits, what was printed, what failed, what is held, and the "Failed" folder.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <string>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "TestSpooler.h"
#include "platform/Lock.h"

namespace {

namespace fs = std::filesystem;

enum Column { kId = 0, kWaiting, kLastPrinted, kLastError, kHeld };

// Takes the URLs the desktop is asked to open, in place of the desktop's file manager.
class OpenedUrls : public QObject {
  Q_OBJECT

 public:
  OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
  ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QList<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls << url; }
};

// One row of the state grid, refreshed first as the window's timer refreshes it.
struct Row {
  QString waiting, lastPrinted, lastError, held;
};

Row ShownRow(MainWindowFixture& f, int row) {
  auto* grid = f.Find<QTableWidget>("ChannelStates");
  EXPECT_TRUE(QMetaObject::invokeMethod(f.Find<QWidget>("ChannelStatesPanel"), "Refresh"));
  if (row >= grid->rowCount()) {
    ADD_FAILURE() << "the state grid has " << grid->rowCount() << " rows";
    return {};
  }
  const auto text = [&](int column) {
    return grid->item(row, column) ? grid->item(row, column)->text() : QString();
  };
  return {text(kWaiting), text(kLastPrinted), text(kLastError), text(kHeld)};
}

// A window on one channel printing `folder` to `queue`; its start sequence does not scan.
void OpenOnChannel(MainWindowFixture& f, const fs::path& folder, const std::string& queue) {
  f.Kernel().ReplaceChannels({ScannedChannel(folder.string() + "/", queue)});
  f.Kernel().SaveSettingsFiles(SettingsValues{}, false);
  f.Kernel().ReplaceChannels({});
  // With a service installed the start sequence leaves scanning to the user.
  f.Service().ServiceInstalled = true;
  f.Open();
  ASSERT_TRUE(f.WaitForStart());
}

}  // namespace

TEST(ChannelStatePanel, ShowsWaitingPrintedFailedAndHeldFilesAndOpensTheFailedFolder) {
  ASSERT_TRUE(testspooler::Ready());
  testspooler::ScopedQueue queue(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  // A stopped queue keeps its jobs: the printed file's copy stays held.
  ASSERT_TRUE(testspooler::RunTool("cupsdisable " + queue.Name()));
  MainWindowFixture f;
  const fs::path in = f.AppDir() / "in";
  fs::create_directories(in);
  WriteFileBytes(in / "good.prn", "printable");
  WriteFileBytes(in / "bad.jpg", "no picture at all");
  // A file an earlier run could not print.
  fs::create_directories(f.AppDir() / "Failed");
  fs::permissions(f.AppDir() / "Failed", fs::perms::owner_all);
  WriteFileBytes(f.AppDir() / "Failed" / "old.prn", "kept");
  OpenOnChannel(f, in, queue.Name());

  Row before = ShownRow(f, 0);
  EXPECT_EQ(QStringLiteral("2"), before.waiting);
  EXPECT_EQ(QStringLiteral("none"), before.lastPrinted);
  EXPECT_EQ(QStringLiteral("none"), before.lastError);
  EXPECT_EQ(QStringLiteral("0"), before.held);

  Row during;
  ASSERT_TRUE(WhileScanning(
      f, [&] { during = ShownRow(f, 0); }, [&] { f.Find<QPushButton>("BNstartStop")->click(); },
      [&] {
        const ChannelState state = f.Kernel().StateOfChannel(0);
        return state.lastPrinted && state.lastError;
      }));
  // The undecodable picture stays; the printed file is gone, its copy held for its job.
  EXPECT_EQ(QStringLiteral("1"), during.waiting);
  EXPECT_TRUE(during.lastPrinted.endsWith(QStringLiteral("  good.prn")))
      << during.lastPrinted.toStdString();
  EXPECT_TRUE(during.lastError.contains(QStringLiteral("ERROR Printing bad.jpg failed")))
      << during.lastError.toStdString();
  EXPECT_EQ(QStringLiteral("1"), during.held);
  // Stopped, the window still knows what its own scanning did.
  Row after = ShownRow(f, 0);
  EXPECT_EQ(during.lastPrinted, after.lastPrinted);
  EXPECT_EQ(during.lastError, after.lastError);

  auto* failed = f.Find<QLabel>("LBfailedFiles");
  auto* open = f.Find<QPushButton>("BNopenFailed");
  EXPECT_TRUE(failed->text().endsWith(QStringLiteral(": 1"))) << failed->text().toStdString();
  OpenedUrls opened;
  ASSERT_TRUE(open->isEnabled());
  QTest::mouseClick(open, Qt::LeftButton);
  ASSERT_EQ(1, opened.urls.size());
  EXPECT_EQ(fs::path((f.AppDir() / "Failed").string()),
            fs::path(opened.urls.front().toLocalFile().toStdString()));
}

// While another process scans, the window reads what the folders hold and calls unknown what
// only the scanner knows, instead of showing its own stale memory.
TEST(ChannelStatePanel, BesideAnotherScannerWhatOnlyTheScannerKnowsIsUnknown) {
  MainWindowFixture f;
  const fs::path in = f.AppDir() / "in";
  fs::create_directories(in);
  WriteFileBytes(in / "a.prn", "a");
  OpenOnChannel(f, in, "raw");
  ASSERT_TRUE(f.Kernel().EnsureTempFolder());
  auto other = platform::Lock::OnFolder((f.AppDir() / "Temp").string(), 1000);
  ASSERT_TRUE(other && *other);

  Row beside = ShownRow(f, 0);
  EXPECT_EQ(QStringLiteral("1"), beside.waiting);
  EXPECT_TRUE(beside.lastPrinted.startsWith(QStringLiteral("unknown")))
      << beside.lastPrinted.toStdString();
  EXPECT_TRUE(beside.lastError.startsWith(QStringLiteral("unknown")))
      << beside.lastError.toStdString();
  EXPECT_EQ(QStringLiteral("0"), beside.held);
  EXPECT_FALSE(f.Find<QPushButton>("BNopenFailed")->isEnabled());
  other->reset();
  EXPECT_EQ(QStringLiteral("none"), ShownRow(f, 0).lastPrinted);
}

#include "ChannelStatePanelTest.moc"
