// The setup window's service buttons against the harness's systemd: "Install service", "Start
// service", the main tab's stop button and "Uninstall" drive the real unit, and the window's
// display follows each step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "FindControl.h"
#include "Fixtures.h"
#include "InstalledService.h"
#include "SystemdSupport.h"
#include "TempDir.h"
#include "app/ServiceWiring.h"
#include "frame/TForm1.h"
#include "kernel/Log.h"
#include "kernel/LogSink.h"
#include "service/NTService.h"

namespace fs = std::filesystem;

namespace {

// The program-wide objects as the entry makes them for a desktop start, with the program copied
// into an application directory of its own (the unit's executable).
class WindowOnSystemd : public ::testing::Test {
 protected:
  // The skip macro returns from SetUp when the run is outside the harness. service_ then stays
  // null, which is what TearDown checks. The order matters: the QApplication exists before any
  // widget, and the program is copied before the kernel is given the application directory.
  void SetUp() override {
    REQUIRE_TEST_SYSTEMD();
    // Must be set before the QApplication is built, so that windows can be made without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application_ = std::make_unique<QApplication>(argc, argv);
    CopyProgramInto(folder_.Path());
    log_ = std::make_unique<C_KLog>((folder_ / "Spoolwatcher.log").string());
    service_ = std::make_unique<C_KNTService>("Spoolwatcher", nullptr, nullptr, true);
    // Checked on the wrapper the tests use. A unit already present would make the install step and
    // every state check after it meaningless.
    ASSERT_TRUE(service_->NtPlatform && service_->AdminRights);
    ASSERT_FALSE(service_->ServiceInstalled) << "a unit was left behind";
    kernel_ = std::make_unique<C_Kernel>(folder_.AppDirectory());
    kernel_->AttachLog(log_.get());
    // The kernel reaches the service, and the service reaches the log, only through these
    // adapters. Both write into the same Spoolwatcher.log that the first test scans for the
    // password at its end.
    serviceForKernel_ = std::make_unique<ServiceForKernel>(*service_);
    kernel_->AttachService(serviceForKernel_.get());
    logForService_ = std::make_unique<LogForService>(*log_);
    service_->Log = logForService_.get();
    // Lets the service wrapper run the kernel's message pump while it waits on systemd. TearDown
    // clears it again because the lambda captures this.
    service_->PumpMessages = [this] { kernel_->PumpMessages(); };
    kernel_->SetLogCallback(MakeLogCallback(*kernel_));
  }

  void TearDown() override {
    // SetUp skipped or failed before the wrapper existed, so there is nothing to clean up.
    if (!service_) return;
    // Whatever failed, no unit stays behind for the other tests.
    C_KNTService now("Spoolwatcher", nullptr, nullptr, true);
    // A freshly built wrapper asks for the unit's state anew, independent of service_'s flags
    // after a failed assertion, and stops the unit before removing it.
    if (now.ServiceInstalled) {
      now.Stop();
      now.Remove();
    }
    service_->PumpMessages = nullptr;
    if (kernel_) kernel_->SetLogCallback(nullptr);
  }

  // The arguments are members so they stay valid as long as application_, as QApplication
  // requires. name holds the 13 letters plus the terminating zero.
  int argc = 1;
  char name[14] = "service_tests";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> application_;
  TempDir folder_;
  std::unique_ptr<C_KLog> log_;
  std::unique_ptr<C_KNTService> service_;
  std::unique_ptr<C_Kernel> kernel_;
  std::unique_ptr<ServiceForKernel> serviceForKernel_;
  std::unique_ptr<LogForService> logForService_;
};

}  // namespace

TEST_F(WindowOnSystemd, ServiceButtonsInstallStartStopAndRemoveTheUnit) {
  C_KNTService& service = *service_;
  C_Kernel& kernel = *kernel_;
  const TempDir& folder = folder_;
  {
    // The form lives in its own block, so it is destroyed before the log file is read at the end
    // of the test.
    TForm1 form(kernel, service);
    auto find = [&form](const char* control) {
      return form.findChild<QWidget*>(QString::fromLatin1(control));
    };
    auto status = [&] { return Find<QStatusBar>(&form, "StatusBar1")->currentMessage(); };
    // Called directly, without an event loop, to run the window's start-up step before the buttons
    // are looked at.
    form.TimerStartTimer();
    auto* path = qobject_cast<QLineEdit*>(find("EDservicePath"));
    path->setText(QString::fromStdString((folder / "spoolwatcher").string()));
    // A recognisable password. After the install the field must be empty, and at the end no log
    // line may contain it.
    qobject_cast<QLineEdit*>(find("EDaccountPassword"))->setText(QStringLiteral("Pw-4711"));

    // The install must flip the buttons: install is disabled, while start and remove are enabled,
    // and the unit file lands under /etc/systemd/system.
    qobject_cast<QPushButton*>(find("BNinstallService"))->click();
    EXPECT_EQ(QStringLiteral("Service installed"), status());
    EXPECT_TRUE(service.ServiceInstalled);
    EXPECT_TRUE(fs::exists("/etc/systemd/system/spoolwatcher.service"));
    EXPECT_FALSE(find("BNinstallService")->isEnabled());
    EXPECT_TRUE(find("BNrestartService")->isEnabled());
    EXPECT_TRUE(find("BNremoveService")->isEnabled());
    EXPECT_TRUE(qobject_cast<QLineEdit*>(find("EDaccountPassword"))->text().isEmpty());

    // While the unit is stopped, BNrestartService starts it. Once the unit runs, the same button
    // reads "&Stop service". Removal and the desktop scanning button are disabled, and the
    // log-check timer runs.
    qobject_cast<QPushButton*>(find("BNrestartService"))->click();
    EXPECT_EQ(QStringLiteral("Service started"), status());
    EXPECT_TRUE(service.ServiceRunning);
    EXPECT_EQ("active", UnitActiveState("spoolwatcher.service"));
    EXPECT_EQ(QStringLiteral("Spoolwatch is running as system service"),
              qobject_cast<QLabel*>(find("Panel"))->text());
    EXPECT_EQ(QStringLiteral("&Stop service"),
              qobject_cast<QPushButton*>(find("BNrestartService"))->text());
    EXPECT_FALSE(find("BNremoveService")->isEnabled());
    EXPECT_FALSE(find("BNstartStop")->isEnabled());
    EXPECT_TRUE(Find<QTimer>(&form, "TimerLogCheck")->isActive());

    // The main tab's button stops it again.
    qobject_cast<QPushButton*>(find("BNrestartService2"))->click();
    // After the stop, remove and the desktop start/stop button are enabled again, which the
    // removal below depends on.
    EXPECT_EQ(QStringLiteral("Service stopped"), status());
    EXPECT_FALSE(service.ServiceRunning);
    EXPECT_NE("active", UnitActiveState("spoolwatcher.service"));
    EXPECT_TRUE(find("BNremoveService")->isEnabled());
    EXPECT_TRUE(find("BNstartStop")->isEnabled());

    // Removal is offered only while the unit is stopped, so the stop had to come first.
    qobject_cast<QPushButton*>(find("BNremoveService"))->click();
    EXPECT_EQ(QStringLiteral("Service removed"), status());
    EXPECT_FALSE(service.ServiceInstalled);
    EXPECT_FALSE(fs::exists("/etc/systemd/system/spoolwatcher.service"));
    EXPECT_TRUE(find("BNinstallService")->isEnabled());
    EXPECT_FALSE(find("BNrestartService")->isEnabled());
  }
  // Covers every log line written by the window, the service wrapper and the kernel during the
  // whole sequence.
  for (const std::string& line : LogLines(folder / "Spoolwatcher.log")) {
    EXPECT_EQ(std::string::npos, line.find("Pw-4711")) << line;
  }
}

// systemctl and another wrapper install, start, stop and remove the service while the window is
// open: within a few seconds the window shows each state, and its buttons follow.
TEST_F(WindowOnSystemd, WindowFollowsTheServiceChangedElsewhere) {
  // Here the form's own buttons are never clicked. Every change comes from outside, and the form
  // has to notice it through its timers.
  TForm1 form(*kernel_, *service_);
  form.TimerStartTimer();
  auto* panel = form.findChild<QLabel*>(QStringLiteral("Panel"));
  auto* startStop = form.findChild<QPushButton*>(QStringLiteral("BNstartStop"));
  auto* install = form.findChild<QPushButton*>(QStringLiteral("BNinstallService"));
  auto* startService = form.findChild<QPushButton*>(QStringLiteral("BNrestartService"));
  ASSERT_TRUE(panel && startStop && install && startService);
  // The window's own timers run while the test waits.
  const auto settles = [](const std::function<bool()>& done) {
    // Events are processed inside the poll, so the form's timers fire while the test waits.
    // WaitUntil sleeps 50 ms between checks and gives up after 20 s by default.
    return WaitUntil([&] {
      QCoreApplication::processEvents();
      return done();
    });
  };
  const auto shows = [&](const char* text) {
    return settles([&] { return panel->text() == QString::fromLatin1(text); });
  };

  // A wrapper separate from the form's, standing for another program that installs and removes the
  // unit.
  C_KNTService elsewhere("Spoolwatcher", nullptr, nullptr, true);
  elsewhere.ServiceExePath = (folder_ / "spoolwatcher").string();
  ASSERT_TRUE(elsewhere.Install()) << elsewhere.LastErrorText;
  // A unit that is installed but not started: install is disabled, and start is enabled under its
  // "&Start service" text.
  EXPECT_TRUE(settles([&] { return !install->isEnabled() && startService->isEnabled(); }));
  EXPECT_EQ(QStringLiteral("&Start service"), startService->text());

  // systemctl directly, bypassing both wrappers. The form must still switch to its running state.
  ASSERT_EQ(0, RunTool({"systemctl", "start", "spoolwatcher.service"}));
  EXPECT_TRUE(shows("Spoolwatch is running as system service")) << panel->text().toStdString();
  EXPECT_FALSE(startStop->isEnabled());
  EXPECT_EQ(QStringLiteral("&Stop service"), startService->text());
  EXPECT_TRUE(Find<QTimer>(&form, "TimerLogCheck")->isActive());

  // After an outside stop, the log-check timer must be off again, and the desktop scanning button
  // enabled.
  ASSERT_EQ(0, RunTool({"systemctl", "stop", "spoolwatcher.service"}));
  EXPECT_TRUE(shows("Spoolwatch is inactive")) << panel->text().toStdString();
  EXPECT_TRUE(startStop->isEnabled());
  EXPECT_EQ(QStringLiteral("&Start service"), startService->text());
  EXPECT_FALSE(Find<QTimer>(&form, "TimerLogCheck")->isActive());

  // Removed outside the form, so the buttons must return to the not-installed state the first test
  // ends in.
  ASSERT_TRUE(elsewhere.Remove()) << elsewhere.LastErrorText;
  EXPECT_TRUE(settles([&] { return install->isEnabled() && !startService->isEnabled(); }));
}
