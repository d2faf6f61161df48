// The setup window's service buttons against the harness's systemd: "Install service", "Start
// service", the main tab's stop button and "Uninstall" drive the real unit, and the window's
// display follows each step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <filesystem>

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

TEST(SetupWindowOnSystemd, ServiceButtonsInstallStartStopAndRemoveTheUnit) {
  REQUIRE_TEST_SYSTEMD();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "service_tests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);

  TempDir folder;
  CopyProgramInto(folder.Path());
  C_KLog log((folder / "Spoolwatcher.log").string());
  C_KNTService service("Spoolwatcher", nullptr, nullptr, true);
  ASSERT_TRUE(service.NtPlatform && service.AdminRights);
  ASSERT_FALSE(service.ServiceInstalled) << "a unit was left behind";
  C_Kernel kernel(folder.AppDirectory());
  kernel.AttachLog(&log);
  ServiceForKernel serviceForKernel(service);
  kernel.AttachService(&serviceForKernel);
  LogForService logForService(log);
  service.Log = &logForService;
  service.PumpMessages = [&kernel] { kernel.PumpMessages(); };
  kernel.SetLogCallback(MakeLogCallback(kernel));
  {
    TForm1 form(kernel, service);
    auto find = [&form](const char* control) {
      return form.findChild<QWidget*>(QString::fromLatin1(control));
    };
    auto status = [&] { return form.StatusBar1->currentMessage(); };
    form.TimerStartTimer();
    auto* path = qobject_cast<QLineEdit*>(find("EDservicePath"));
    path->setText(QString::fromStdString((folder / "spoolwatcher").string()));
    qobject_cast<QLineEdit*>(find("EDaccountPassword"))->setText(QStringLiteral("Pw-4711"));

    qobject_cast<QPushButton*>(find("BNinstallService"))->click();
    EXPECT_EQ(QStringLiteral("Service installed"), status());
    EXPECT_TRUE(service.ServiceInstalled);
    EXPECT_TRUE(fs::exists("/etc/systemd/system/spoolwatcher.service"));
    EXPECT_FALSE(find("BNinstallService")->isEnabled());
    EXPECT_TRUE(find("BNrestartService")->isEnabled());
    EXPECT_TRUE(find("BNremoveService")->isEnabled());
    EXPECT_TRUE(qobject_cast<QLineEdit*>(find("EDaccountPassword"))->text().isEmpty());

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
    EXPECT_TRUE(form.TimerLogCheck.isActive());

    // The main tab's button stops it again.
    qobject_cast<QPushButton*>(find("BNrestartService2"))->click();
    EXPECT_EQ(QStringLiteral("Service stopped"), status());
    EXPECT_FALSE(service.ServiceRunning);
    EXPECT_NE("active", UnitActiveState("spoolwatcher.service"));
    EXPECT_TRUE(find("BNremoveService")->isEnabled());
    EXPECT_TRUE(find("BNstartStop")->isEnabled());

    qobject_cast<QPushButton*>(find("BNremoveService"))->click();
    EXPECT_EQ(QStringLiteral("Service removed"), status());
    EXPECT_FALSE(service.ServiceInstalled);
    EXPECT_FALSE(fs::exists("/etc/systemd/system/spoolwatcher.service"));
    EXPECT_TRUE(find("BNinstallService")->isEnabled());
    EXPECT_FALSE(find("BNrestartService")->isEnabled());
  }
  // Whatever failed above, no unit stays behind for the other tests.
  if (service.ServiceInstalled) {
    service.Stop();
    service.Remove();
  }
  kernel.SetLogCallback(nullptr);
  service.PumpMessages = nullptr;
  for (const std::string& line : LogLines(folder / "Spoolwatcher.log")) {
    EXPECT_EQ(std::string::npos, line.find("Pw-4711")) << line;
  }
}
