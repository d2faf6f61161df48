// The channel tab's checks on real widgets, real folders and the private CUPS daemon: the input
// folder's validation, the folder chooser, the three printer tests and the test printouts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "TabprintersSupport.h"
#include "TestSpooler.h"
#include "WhenModal.h"
#include "kernel/PageDots.h"
#include "platform/Spooler.h"
#include "tabpagelayout/Tabpagelayout.h"
#include "tabprinters/ChannelSetupChecks.h"
#include "tabprinters/FolderChooser.h"

namespace fs = std::filesystem;

namespace {

QString ColourOf(const QFrame* circle) {
  return circle->property("colour").toString();
}

// A channel tab with its checks connected, on the private CUPS daemon.
class ChannelChecksFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    fixture.kernel.UseSpooler(platform::MakeSystemSpooler());
    recorder.Attach(fixture.kernel);
  }
  // Seeds the channels, connects the checks (and a page layout tab for the page size they find)
  // and opens channel 0; `before` runs just before the channel is opened.
  void Open(const std::vector<PrintChannel>& channels,
            const std::function<void()>& before = nullptr) {
    fixture.Seed(channels);
    layout = std::make_unique<Tabpagelayout>(fixture.tab->Layout, PageLayoutLinks{});
    checks =
        std::make_unique<ChannelSetupChecks>(fixture.kernel, *fixture.tab, ChannelCheckLinks{});
    QObject::connect(checks.get(), &ChannelSetupChecks::PrinterPageFound, layout.get(),
                     &Tabpagelayout::TakePrinterPage);
    QObject::connect(checks.get(), &ChannelSetupChecks::ScanningStateChanged,
                     [this] { ++refreshes; });
    QObject::connect(checks.get(), &ChannelSetupChecks::TestPrintoutStarts,
                     [this] { ++mainTabShown; });
    checks->Connect();
    if (before) before();
    fixture.Enter();
    fixture.Click(0, Tabprinters::kFolder);
  }

  ChannelTabFixture fixture;
  MessageRecorder recorder;
  QLineEdit* WidthField() { return Find<QLineEdit>(layout.get(), "EDwidthmm"); }
  QLineEdit* HeightField() { return Find<QLineEdit>(layout.get(), "EDheightmm"); }

  std::unique_ptr<Tabpagelayout> layout;
  std::unique_ptr<ChannelSetupChecks> checks;
  int refreshes = 0;
  int mainTabShown = 0;
};

}  // namespace

TEST_F(ChannelChecksFixture, TheInputFolderIsValidatedWheneverItChanges) {
  Open({TestChannel(fixture.Folder("in"), "raw")});
  const fs::path busy = fs::path(fixture.Folder("busy"));
  WriteFileBytes(busy / ".hidden", "x");
  const struct {
    std::string folder;
    QString message;
    QString colour;
    bool staysActive;
  } cases[] = {
      {"/", "Print file pickup from a root folder is not allowed!", "#FF0000", false},
      {(fixture.app / "new" / "deeper").string(), "Folder access verified", "#008000", true},
      {busy.string(), "The folder is not empty. Already existing files may be deleted!", "#FF0000",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    fixture.tab->CBprintPathActive->setChecked(true);
    fixture.tab->EDsourceFolder->setText(QString::fromStdString(c.folder));
    EXPECT_EQ(c.message, fixture.tab->LBfolderMessage->text());
    EXPECT_TRUE(fixture.tab->LBfolderMessage->styleSheet().contains(c.colour));
    EXPECT_EQ(c.staysActive, fixture.tab->CBprintPathActive->isChecked());
  }
  // A missing folder is created with its missing parents.
  EXPECT_TRUE(fs::is_directory(fixture.app / "new" / "deeper"));
}

TEST_F(ChannelChecksFixture, AClickOnAnIndicatorChecksThePrinterAgain) {
  Open({TestChannel(fixture.Folder("in"), "raw")});
  fixture.kernel.UseSpooler(platform::MakeSystemSpooler(testspooler::DeadAddress()));
  QTest::mouseClick(fixture.tab->SHchkWinApiS, Qt::LeftButton);
  EXPECT_EQ("#FF0000", ColourOf(fixture.tab->SHchkWinApi));
  EXPECT_EQ(" Printer driver access not sufficient !", fixture.tab->LBconnect->text());
}

TEST_F(ChannelChecksFixture, TheChooserCreatesATypedFolderAfterConfirmation) {
  Open({TestChannel(fixture.Folder("in"), "raw")});
  const QString wanted = QString::fromStdString((fixture.app / "chosen").string());
  WhenModal<FolderChooser>([wanted](FolderChooser* chooser) {
    chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(wanted);
    WhenModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    chooser->accept();
  });
  fixture.tab->BNdefineDir->click();
  EXPECT_EQ(wanted, fixture.tab->EDsourceFolder->text());
  EXPECT_TRUE(fs::is_directory(wanted.toStdString()));
  // A new, empty folder may go into service at once.
  EXPECT_TRUE(fixture.tab->CBprintPathActive->isChecked());
}

TEST_F(ChannelChecksFixture, PrinterChecksColourTheIndicatorsAndFillThePageSize) {
  // A size the user set stays.
  Open({TestChannel(fixture.Folder("in"), "raw")},
       [this] { HeightField()->setText(QStringLiteral("250")); });
  EXPECT_EQ("#0AC969", ColourOf(fixture.tab->SHchkWinApi));
  EXPECT_EQ("#0AC969", ColourOf(fixture.tab->SHchkWinApiS));
  EXPECT_EQ("#0AC969", ColourOf(fixture.tab->SHchkVCL));
  EXPECT_EQ(" Printer driver access established!", fixture.tab->LBconnect->text());
  EXPECT_TRUE(fixture.tab->BNsetToNewDefault->isEnabled());
  EXPECT_TRUE(fixture.tab->BNdriverSetup->isEnabled());
  // A raw queue has no page of its own: A4 without margins at 300 dpi.
  EXPECT_EQ("210", WidthField()->text());
  EXPECT_EQ("250", HeightField()->text());
  EXPECT_EQ(210, fixture.tab->Layout.WidthMm);
  EXPECT_EQ(250, fixture.tab->Layout.HeightMm);
  EXPECT_EQ(300, fixture.tab->Layout.DpiX);
  EXPECT_EQ(DotsOf(300, 210), fixture.tab->Layout.WidthDots);

  // The spooler finds "RAW" too, the bitmap path's printer list does not. Typing the name runs
  // the check once the name is still.
  fixture.tab->CBprinters->lineEdit()->selectAll();
  QTest::keyClicks(fixture.tab->CBprinters->lineEdit(), QStringLiteral("RAW"));
  EXPECT_EQ("RAW", fixture.tab->CBprinters->currentText());
  ASSERT_TRUE(WaitFor([&] { return ColourOf(fixture.tab->SHchkVCL) == "#FF0000"; }, 3000));
  EXPECT_EQ("#0AC969", ColourOf(fixture.tab->SHchkWinApi));
  EXPECT_EQ("#FF0000", ColourOf(fixture.tab->SHchkVCL));
  EXPECT_EQ(" Printer driver access not sufficient !", fixture.tab->LBconnect->text());
  EXPECT_FALSE(fixture.tab->BNsetToNewDefault->isEnabled());
  EXPECT_FALSE(fixture.tab->PNElog->isHidden());
  // The one check found only the list missing the name.
  const QStringList lines = fixture.tab->Memo->toPlainText().split(QLatin1Char('\n'));
  EXPECT_EQ(lines, QStringList{lines.last()});
  EXPECT_TRUE(lines.last().startsWith(QStringLiteral("106 "))) << lines.last().toStdString();
}

TEST_F(ChannelChecksFixture, ATypedPrinterNameIsCheckedOnceWhenStillOrOnEnter) {
  Open({TestChannel(fixture.Folder("in"), "raw")});
  QLineEdit* name = fixture.tab->CBprinters->lineEdit();
  // Each check of a printer the spooler does not know reports code 100 once.
  const auto checks = [&] {
    return fixture.tab->Memo->toPlainText()
        .split(QLatin1Char('\n'))
        .filter(QRegularExpression(QStringLiteral("^100 ")))
        .size();
  };
  name->selectAll();
  QTest::keyClicks(name, QStringLiteral("nosuch"));
  EXPECT_EQ(checks(), 0) << "nothing checked while the name is typed";
  ASSERT_TRUE(WaitFor([&] { return checks() == 1; }, 3000));
  QTest::qWait(800);
  EXPECT_EQ(checks(), 1);
  // Enter checks at once, and only once.
  QTest::keyClicks(name, QStringLiteral("2"));
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(checks(), 2);
  QTest::qWait(800);
  EXPECT_EQ(checks(), 2);
}

TEST_F(ChannelChecksFixture, ATestPrintoutPrintsTheTestFileThroughTheChannel) {
  const std::string folder = fixture.Folder("in");
  // The resolution the printer check finds, so that the check leaves the channel unchanged.
  PrintChannel channel = TestChannel(folder, "raw");
  channel.PrinterDpiX.Set(300);
  channel.PrinterDpiY.Set(300);
  Open({channel});
  WriteFileBytes(fixture.app / "TestFile.prn", "Spoolwatch test page\r\n\f");
  fs::create_directory(fixture.app / "Temp");  // as the installation lays it out
  const std::size_t before = testspooler::CapturedJobs("raw").size();
  fixture.Tick();  // an unchanged, saved channel offers its tests
  ASSERT_TRUE(fixture.tab->BNtestPRN->isEnabled());
  recorder.entries.clear();
  fixture.tab->BNtestPRN->click();

  const auto jobs = testspooler::WaitForJobs("raw", before + 1);
  ASSERT_EQ(before + 1, jobs.size());
  EXPECT_EQ("Spoolwatch test page\r\n\f", jobs.back().data);
  EXPECT_FALSE(fs::exists(fs::path(folder) / "TestFile.prn"));  // printed and deleted
  const auto texts = recorder.Texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ("============= TEST PRINTOUT ===============", texts.front());
  EXPECT_EQ(std::string(44, '='), texts.back());
  EXPECT_EQ(1, mainTabShown);
  EXPECT_EQ(2, refreshes);
  EXPECT_FALSE(fixture.kernel.ScanningActive());
  EXPECT_FALSE(fixture.kernel.DebugMode());  // restored
}

TEST_F(ChannelChecksFixture, AMissingTestFilePrintsNothing) {
  const std::string folder = fixture.Folder("in");
  Open({TestChannel(folder, "raw")});
  const std::size_t before = testspooler::CapturedJobs("raw").size();
  recorder.entries.clear();
  checks->BNtestBMPClick(TestPrintout::Jpg);
  const auto texts = recorder.Texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ("============= TEST PRINTOUT ===============", texts.front());
  EXPECT_EQ(std::string(44, '='), texts.back());
  EXPECT_EQ(0, mainTabShown);
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(before, testspooler::CapturedJobs("raw").size());
}
