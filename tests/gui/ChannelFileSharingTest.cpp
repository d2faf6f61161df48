// The window beside the shell interface, both writing the channel file and the settings file: a
// change made in the shell shows in the window within a few seconds while no edit is pending
// there, survives the window's next save, and an edit pending in the window is neither replaced
// nor lost when such a change arrives.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "InputSupport.h"
#include "MainWindowFixture.h"
#include "TestSpooler.h"
#include "app/Shell.h"
#include "platform/Spooler.h"
#include "tabprinters/Tabprinters.h"

namespace {

class ChannelFileSharing : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    f.WriteFiles(SettingsValues{}, 2);
    // An installed service keeps the start sequence from scanning by itself.
    f.Service().ServiceInstalled = true;
    f.Kernel().UseSpooler(platform::MakeSystemSpooler());
    f.Open().show();
    ASSERT_TRUE(f.WaitForStart());
    tabs = f.Find<QTabWidget>("PageControl1");
    tab = Find<Tabprinters>(&f.Form(), "Tabprinters");
    input::ClickTab(tabs, f.Find<QWidget>("TabSheet2"));
    ASSERT_EQ(tab->PCMatrix2->rowCount(), 2);
  }

  // A command of the shell interface on the window's application directory, as an administrator
  // types it while the window is open.
  void Shell(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--app-dir", f.AppDir().Path().string()});
    std::ostringstream out;
    std::ostringstream err;
    const int code =
        RunShell(arguments, out, err, "Spoolwatcher.TEST.sharing." + std::to_string(getpid()));
    ASSERT_EQ(code, 0) << out.str() << err.str();
  }
  std::string NewFolder(const std::string& name) {
    std::filesystem::create_directories(f.AppDir() / name);
    return (f.AppDir() / name).string();
  }
  // The folder names ("in0" …) of the channels in the file, in order.
  std::vector<std::string> FileFolders() {
    C_Kernel reader(f.AppDir().AppDirectory());
    reader.ReadSettings(true);
    std::vector<std::string> names;
    for (int32_t i = 0; i < reader.ChannelCount(); ++i) {
      const std::filesystem::path folder(reader.Channel(i).InputFolder.Get());
      names.push_back((folder.filename().empty() ? folder.parent_path() : folder).filename());
    }
    return names;
  }
  int Row(int32_t channel) { return input::ChannelRow(tab->PCMatrix2, channel); }
  void ClickCell(int32_t channel, int column) {
    input::ClickCell(tab->PCMatrix2, Row(channel), column);
  }
  bool GridRows(int rows) {
    return WaitFor([&] { return tab->PCMatrix2->rowCount() == rows; }, 5000);
  }

  MainWindowFixture f;
  QTabWidget* tabs = nullptr;
  Tabprinters* tab = nullptr;
};

TEST_F(ChannelFileSharing, AChannelAddedInTheShellShowsAndSurvivesTheWindowsSave) {
  ClickCell(0, Tabprinters::kFolder);
  Shell({"channel", "add", "--folder", NewFolder("shell"), "--printer", "raw"});
  ASSERT_TRUE(GridRows(3)) << "the shell's channel never appeared in the grid";
  EXPECT_EQ(tab->PCMatrix2->item(Row(2), Tabprinters::kFolder)->text().toStdString(),
            NewFolder("shell"));
  EXPECT_EQ(tab->SelectedChannel, 0) << "the open channel stays open";

  input::Retype(tab->SEcopies, "4");
  ASSERT_TRUE(WaitFor([&] { return tab->BNoverwriteChannel->isEnabled(); }, 5000));
  input::Click(tab->BNoverwriteChannel);
  EXPECT_EQ(FileFolders(), (std::vector<std::string>{"in0", "in1", "shell"}));
  EXPECT_EQ(f.Kernel().Channel(0).Copies.Get(), 4);
}

TEST_F(ChannelFileSharing, AnEditPendingInTheWindowIsKeptAndItsSaveKeepsTheShellsChanges) {
  ClickCell(1, Tabprinters::kFolder);
  input::Retype(tab->SEcopies, "6");
  // Channel 1 goes and another comes while channel 2 is being edited in the window.
  Shell({"channel", "delete", "1", "--yes"});
  Shell({"channel", "add", "--folder", NewFolder("shell"), "--printer", "raw"});
  QTest::qWait(2500);
  EXPECT_EQ(tab->SEcopies->value(), 6) << "the pending edit was replaced";
  EXPECT_TRUE(tab->BNoverwriteChannel->isEnabled());

  input::Click(tab->BNoverwriteChannel);
  EXPECT_EQ(FileFolders(), (std::vector<std::string>{"in1", "shell"}))
      << "the window wrote back the table it had read before the shell's changes";
  ASSERT_TRUE(GridRows(2));
  EXPECT_EQ(tab->SelectedChannel, 0) << "the saved channel is open where it is now";
  EXPECT_EQ(f.Kernel().Channel(0).Copies.Get(), 6);
  EXPECT_EQ(tab->EDsourceFolder->text().toStdString(), (f.AppDir() / "in1").string() + "/");
}

TEST_F(ChannelFileSharing, AChannelDeletedInTheShellIsNoLongerShownOrEditable) {
  ClickCell(1, Tabprinters::kFolder);
  Shell({"channel", "delete", "2", "--yes"});
  ASSERT_TRUE(GridRows(1));
  EXPECT_EQ(tab->SelectedChannel, -1);
  EXPECT_FALSE(tab->ChannelArea->isVisible()) << "the edit area still shows a deleted channel";
  EXPECT_TRUE(tab->Panel2->isVisible());
  EXPECT_FALSE(tab->BNtestBMP->isEnabled());
  EXPECT_EQ(FileFolders(), (std::vector<std::string>{"in0"}));
}

TEST_F(ChannelFileSharing, TheChannelAskedAboutIsTheOneDeletedWhateverMovedMeanwhile) {
  Shell({"channel", "add", "--folder", NewFolder("shell"), "--printer", "raw"});
  ASSERT_TRUE(GridRows(3));
  ClickCell(1, Tabprinters::kFolder);
  bool answered = false;
  // While the question about channel 2 ("in1") waits, the shell deletes channel 1: "in1" is
  // channel 1 now and "shell" channel 2.
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    Shell({"channel", "delete", "1", "--yes"});
    WaitFor([&] { return tab->PCMatrix2->rowCount() == 2; }, 5000);
    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    answered = true;
  });
  ClickCell(1, Tabprinters::kAction);
  ASSERT_TRUE(WaitFor([&] { return answered; }, 15000));
  EXPECT_EQ(FileFolders(), (std::vector<std::string>{"shell"}))
      << "not the channel the question named was deleted";
}

TEST_F(ChannelFileSharing, ASettingChangedInTheShellShowsAndSurvivesTheWindowsSave) {
  input::ClickTab(tabs, f.Find<QWidget>("TabSheet1"));
  auto* cpuLimit = f.Find<QSpinBox>("SEmaxCPUload");
  Shell({"settings", "MaxCPUload", "80"});
  EXPECT_TRUE(WaitFor([&] { return cpuLimit->value() == 80; }, 5000))
      << "the window still shows " << cpuLimit->value();

  // A setting of the user's own, then the tab left: both are in the file.
  input::Click(f.Find<QCheckBox>("CBlogTime"));
  Shell({"settings", "LogPrinter", "1"});
  input::ClickTab(tabs, f.Find<QWidget>("TabSheet3"));
  const SettingsValues saved = f.Kernel().ReadSettingsValues();
  EXPECT_EQ(saved.MaxCPUload, 80);
  EXPECT_TRUE(saved.LogTime);
  EXPECT_TRUE(saved.LogPrinter) << "the window wrote back settings it had shown before";
  EXPECT_TRUE(f.Find<QCheckBox>("CBlogPrinteraddress")->isChecked());
}

}  // namespace
